// Pages whose content comes with later releases show their header only.
import { PageBody, PageHeader } from "../../kit/layout";

export function LaterPage({ title }: { title: string }) {
  return (
    <PageBody>
      <PageHeader title={title} />
    </PageBody>
  );
}
