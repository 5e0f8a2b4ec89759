// The day's meetings and sessions. Filled by the today issue; for now an
// empty content area.
export interface TodayViewProps {
  onOpenCalendarSettings: () => void;
  onOpen: (clientId: number, sessionId: number | null, changed: boolean) => void;
}

export function TodayView(_props: TodayViewProps) {
  return <div className="view today-view" data-view="today" />;
}
