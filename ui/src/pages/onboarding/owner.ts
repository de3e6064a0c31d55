// The owner's names and phone as statement patterns.

export function normalisePhone(typed: string): string | null {
  let digits = typed.replace(/\D/g, "");
  if (digits.length === 10) digits = "7" + digits;
  else if (digits.length === 11 && digits.startsWith("8")) digits = "7" + digits.slice(1);
  return digits.length === 11 && digits.startsWith("7") ? `phone:${digits}` : null;
}

export function normaliseName(typed: string): string | null {
  const name = typed.trim().replace(/\s+/g, " ");
  return name.length >= 3 ? name : null;
}

export function isPhone(pattern: string): boolean {
  return pattern.startsWith("phone:");
}

export function shownPattern(pattern: string): string {
  return isPhone(pattern) ? `+${pattern.slice("phone:".length)}` : pattern;
}

export function newPatterns(fields: { name: string; latin: string; phone: string }, existing: string[]): string[] {
  const candidates = [normaliseName(fields.name), normaliseName(fields.latin), normalisePhone(fields.phone)];
  const out: string[] = [];
  for (const p of candidates) if (p && !existing.includes(p) && !out.includes(p)) out.push(p);
  return out;
}
