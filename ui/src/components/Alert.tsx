// An error line that assistive technology announces.
export function Alert({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="alert" role="alert">
      {text}
    </p>
  );
}
