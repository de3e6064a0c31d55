// An empty page before the first statements, leading to the start.
import { useNavigation } from "../core/navigation";
import { Button } from "../kit/controls";
import { EmptyState } from "../kit/layout";

export function StartHere({ title, text }: { title: string; text: string }) {
  const { navigate } = useNavigation();
  return (
    <EmptyState
      title={title}
      text={text}
      action={
        <Button variant="primary" onClick={() => navigate({ page: "overview" })}>
          Начало работы
        </Button>
      }
    />
  );
}
