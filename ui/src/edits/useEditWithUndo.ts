// Sends a registry edit and, for the edits that announce themselves, a toast with undo when the
// core answered an inverse. Callers call `changed` themselves after it returns.
import { useCallback } from "react";
import { api } from "../core/bridge";
import { useNotice, type Notice } from "../core/notice";
import type { Edit } from "../core/types";

export const EDIT_TOASTS: Record<string, string> = {
  add_category_rule: "Правило добавлено",
  mark: "Сторона названа",
  mark_untracked: "Свой счёт без выписок отмечен",
  set_untracked: "Свой счёт без выписок изменён",
  apply_proposal: "Предложение применено",
  reject_proposal: "Предложение отклонено",
  delete_card: "Карта удалена",
  delete_category: "Категория удалена",
  delete_category_rule: "Правило удалено",
  delete_alias: "Имя в выписках удалено",
  delete_party: "Сторона удалена",
};

// The notice of a finished edit: none for edits without a toast text, undo only with an inverse.
export function editNotice(edit: Edit, inverse: Edit | null, detail?: string): Notice | null {
  const text = EDIT_TOASTS[edit.op];
  if (!text) return null;
  return { text, detail, undo: inverse ? () => api.editRegistry(inverse) : undefined };
}

export function useEditWithUndo(): (edit: Edit, detail?: string) => Promise<Edit | null> {
  const { notify } = useNotice();
  return useCallback(
    async (edit: Edit, detail?: string) => {
      const inverse = await api.editRegistry(edit);
      const notice = editNotice(edit, inverse, detail);
      if (notice) notify(notice);
      return inverse;
    },
    [notify],
  );
}
