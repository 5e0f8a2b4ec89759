// The retention review. Filled by the bin and review issue.
export interface ReviewViewProps {
  onOpen: (clientId: number) => void;
  onOpenRetentionSettings: () => void;
  onChanged: () => void;
}

export function ReviewView(_props: ReviewViewProps) {
  return <div className="view review-view scrolls" data-view="review" />;
}
