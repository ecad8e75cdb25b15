// The digest the core gives a text it leaves out of a reply: 32-bit FNV-1a over the text's UTF-8
// bytes, as eight lower-case hexadecimal digits. The page's texts are long (a transcript's words),
// so the last text of each name is remembered with its digest.

const encoder = new TextEncoder();
const remembered = new Map<string, { text: string; digest: string }>();

function textDigest(text: string): string {
  let hash = 0x811c9dc5;
  for (const byte of encoder.encode(text)) hash = Math.imul(hash ^ byte, 16777619);
  return (hash >>> 0).toString(16).padStart(8, "0");
}

/** `textDigest` of the text last given under `name`, computed once per text. */
export function rememberedTextDigest(name: string, text: string): string {
  const last = remembered.get(name);
  if (last && last.text === text) return last.digest;
  const digest = textDigest(text);
  remembered.set(name, { text, digest });
  return digest;
}
