// Search across records. Filled by the search issue.
export interface SearchViewProps {
  onOpen: (clientId: number, sessionId: number | null) => void;
}

export function SearchView(_props: SearchViewProps) {
  return <div className="view search-view" data-view="search" />;
}
