// The nine locales' texts with their Linux overlays laid over them, made by
// the page build (ui/vite.locales.ts).
declare module "virtual:locale-texts" {
  import type { Language, Tree } from "./layOver";
  const texts: Record<Language, Tree>;
  export default texts;
}
