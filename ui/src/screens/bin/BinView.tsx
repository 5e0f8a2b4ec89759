// The bin. Filled by the bin and review issue.
export interface BinViewProps {
  onChanged: () => void;
}

export function BinView(_props: BinViewProps) {
  return <div className="view bin-view scrolls" data-view="bin" />;
}
