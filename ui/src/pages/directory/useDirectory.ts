// The directory reply and its two ways of sending an edit: failures kept by the control that
// started the edit, or shown in the page's box.
import { useCallback, useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import type { Directory, Edit } from "../../core/types";
import { useEditWithUndo } from "../../edits/useEditWithUndo";

export type SendEdit = (edit: Edit, detail?: string) => Promise<unknown>;

export interface DirectoryState {
  directory: Directory | undefined;
  error: unknown;
  edit: SendEdit;
  run: (edit: Edit, detail?: string) => Promise<void>;
}

export function useDirectory(): DirectoryState {
  const { version, changed } = useBooks();
  const send = useEditWithUndo();
  const { data, error: loadError } = useData(() => api.directory(), [version]);
  const [actionError, setActionError] = useState<unknown>(null);

  const edit = useCallback(
    async (change: Edit, detail?: string) => {
      const inverse = await send(change, detail);
      setActionError(null);
      changed();
      return inverse;
    },
    [send, changed],
  );
  const run = useCallback(
    async (change: Edit, detail?: string) => {
      try {
        await edit(change, detail);
      } catch (failure) {
        setActionError(failure ?? "");
      }
    },
    [edit],
  );
  return { directory: data, error: actionError ?? loadError, edit, run };
}
