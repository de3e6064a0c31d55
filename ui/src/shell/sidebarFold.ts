// Whether the sidebar is folded: a narrow window folds it unless opened for now; a wide one
// follows the stored choice.
export const NARROW_BELOW = 836;

export function isNarrow(windowWidth: number, sidebarWidth: number): boolean {
  return windowWidth - sidebarWidth < NARROW_BELOW;
}

export function sidebarFolded(narrow: boolean, storedFolded: boolean, openedForNow: boolean): boolean {
  return narrow ? !openedForNow : storedFolded;
}
