// The client list and records. Always mounted by the shell and only hidden
// while another view is current, so its list, selection and scroll position
// survive a visit elsewhere. Filled by the clients issue.
export interface OpenRequest {
  clientId: number;
  sessionId: number | null;
  /** Grows by one with every request, so asking twice opens twice. */
  sequence: number;
}

export interface ClientsViewProps {
  current: boolean;
  openRequest: OpenRequest | null;
  changed: number;
  newClient: number;
}

export function ClientsView({ current }: ClientsViewProps) {
  return <div className="view clients-view" data-view="clients" hidden={!current} />;
}
