// The readable form of an alias or rule pattern: phones and point codes spelled out, and a
// regular expression reduced to the words it looks for.

export interface PatternWords {
  text: string;
  simplified: boolean;
}

function phoneText(number: string): string {
  const d = number.replace(/\D/g, "");
  if (d.length !== 11) return number;
  return `+${d[0]} ${d.slice(1, 4)} ${d.slice(4, 7)}-${d.slice(7, 9)}-${d.slice(9)}`;
}

// Alternatives at every "|" outside brackets and parentheses; a backslash escapes the next character.
export function alternatives(expression: string): string[] {
  const out: string[] = [];
  let current = "";
  let depth = 0;
  let bracket = false;
  for (let i = 0; i < expression.length; i++) {
    const c = expression[i];
    if (c === "\\" && i + 1 < expression.length) {
      current += c + expression[++i];
      continue;
    }
    if (bracket) {
      if (c === "]") bracket = false;
    } else if (c === "[") bracket = true;
    else if (c === "(") depth++;
    else if (c === ")") depth = Math.max(0, depth - 1);
    else if (c === "|" && depth === 0) {
      out.push(current);
      current = "";
      continue;
    }
    current += c;
  }
  out.push(current);
  return out;
}

const REPLACEMENTS: [RegExp, string | ((...groups: string[]) => string)][] = [
  [/^\(\?i\)/, ""],
  [/\\b|\^|\$/g, ""],
  [/\\s[+*]?|\s\?/g, " "],
  [/\[([^\]\\])[^\]]*\]/g, "$1"],
  [/\\d[+*]?|\\d\{\d+(,\d*)?\}|\.[+*]/g, "…"],
  [/\((?:\?:)?([^()]*)\)\??/g, (_, inner: string) => inner.replaceAll("|", "/")],
  [/(\S)\?/g, "$1"],
  [/\\(.)/g, "$1"],
  [/\s+/g, " "],
];

export function alternativeWords(alternative: string): string {
  let text = alternative;
  for (const [pattern, by] of REPLACEMENTS) text = text.replace(pattern, by as string);
  text = text.trim();
  const mcc = /^MCC(\d[\d/]*)$/i.exec(text);
  return mcc ? `код точки ${mcc[1]}` : text;
}

export function patternWords(pattern: string, limit = 3): PatternWords {
  if (pattern.startsWith("phone:")) return { text: `телефон ${phoneText(pattern.slice(6))}`, simplified: false };
  const mcc = /^mcc:(\d+)$/.exec(pattern);
  if (mcc) return { text: `код точки ${mcc[1]}`, simplified: false };
  if (!pattern.startsWith("re:")) return { text: pattern, simplified: false };
  const words = [...new Set(alternatives(pattern.slice(3).replace(/^\(\?i\)/, "")).map(alternativeWords).filter(Boolean))];
  if (words.length === 0) return { text: "шаблон", simplified: true };
  const more = words.length > limit ? ` … ещё ${words.length - limit}` : "";
  return { text: `текст содержит: ${words.slice(0, limit).join(", ")}${more}`, simplified: true };
}
