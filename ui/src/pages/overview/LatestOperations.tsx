// The period's latest operations; choosing one opens its account.
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { useNavigation } from "../../core/navigation";
import { Button } from "../../kit/controls";
import { Card, CardHeader, ErrorBox } from "../../kit/layout";
import { OperationList } from "../../operations/OperationRow";

export function LatestOperations() {
  const { period, version, today } = useBooks();
  const { navigate } = useNavigation();
  const { data, error } = useData(
    () => api.operations({ start: period.start, end: period.end, limit: 8 }),
    [period.start, period.end, version],
  );
  return (
    <Card className="flex flex-col gap-2 p-4" data-card="latest">
      <CardHeader
        title="Последние операции"
        aside={
          <Button variant="ghost" size="sm" onClick={() => navigate({ page: "feed" })}>
            Вся лента{data ? <span className="num"> · {data.total}</span> : null}
          </Button>
        }
      />
      <ErrorBox error={error} />
      {data ? (
        <OperationList ops={data.items} today={today} onSelect={(op) => navigate({ page: "account", id: op.account })} />
      ) : null}
    </Card>
  );
}
