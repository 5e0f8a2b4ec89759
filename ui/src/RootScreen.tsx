// The root screen. Until the lock screens exist it shows the product's name
// and the version the backend reports.
import { useEffect, useState } from "react";

import { invoke } from "./bridge";
import appIcon from "./assets/app-icon.png";

interface AppInfo {
  version: string;
  build: string;
  commit: string;
  changed: boolean;
  dev_build: boolean;
}

export function RootScreen() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke<AppInfo>("app_info").then(
      (answer) => live && setInfo(answer),
      (error) => live && setProblem(String(error)),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="root-screen">
      <img className="app-icon" src={appIcon} alt="" width={96} height={96} />
      <h1 className="product-name">Orrimel</h1>
      {info && <p className="version" data-testid="version">{info.version}</p>}
      {problem && <p className="alert" role="alert">{problem}</p>}
    </main>
  );
}
