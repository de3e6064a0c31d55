import { numberRuns } from "./numbers";

// Outside texts become text nodes only: never markup.
export function HighlightNumbers({ text }: { text: string }) {
  return (
    <>
      {numberRuns(text).map((run, i) =>
        run.number ? (
          <span key={i} className="num">
            {run.text}
          </span>
        ) : (
          run.text
        ),
      )}
    </>
  );
}
