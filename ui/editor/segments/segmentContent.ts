// The segment editor's content in the framework's terms: one paragraph, one text node per word
// (each styled with its own token index, so two nodes never merge), and character offsets over
// the paragraph's text for carets and selections.
import { $createParagraphNode, $createTextNode, $getRoot, $getSelection, $isElementNode, $isLineBreakNode, $isRangeSelection, $isTextNode, type LexicalNode, type PointType, type TextNode } from "lexical";
import { DECORATION_STYLES } from "./decoration";

export const SEGMENT_PARAGRAPH_CLASS = "lex-segment-paragraph inline break-words text-base leading-normal text-gray-100 outline-none";

/** A node's inline style: the decoration, its token index and the time spacing margin. */
export function tokenStyle(decoration: string, index: number, marginPx: number): string {
  return `${decoration}; --tavik-token-i: ${index}${marginPx > 0 ? `; margin-left: ${marginPx}px` : ""}`;
}

export function $buildSegmentContent(words: readonly { word: string }[], margins: readonly number[]): void {
  const root = $getRoot();
  root.clear();
  const paragraph = $createParagraphNode();
  if (words.length === 0) paragraph.append($createTextNode(""));
  words.forEach((w, i) => {
    const node = $createTextNode(i < words.length - 1 ? `${w.word} ` : w.word);
    node.setStyle(tokenStyle(DECORATION_STYLES.default, i, margins[i] ?? 0));
    paragraph.append(node);
  });
  root.append(paragraph);
}

/** The text nodes and line breaks of the content in order, with their character ranges. */
function $contentPieces(): { node: LexicalNode; start: number; end: number }[] {
  const out: { node: LexicalNode; start: number; end: number }[] = [];
  let at = 0;
  $getRoot()
    .getChildren()
    .forEach((block, b) => {
      if (b > 0) at += 2; // paragraphs are joined by a blank line in the text
      if (!$isElementNode(block)) return;
      for (const child of block.getChildren()) {
        const length = $isTextNode(child) ? child.getTextContentSize() : $isLineBreakNode(child) ? 1 : child.getTextContentSize();
        out.push({ node: child, start: at, end: at + length });
        at += length;
      }
    });
  return out;
}

export function $textNodes(): TextNode[] {
  return $contentPieces()
    .map((p) => p.node)
    .filter($isTextNode);
}

function $pointOffset(point: PointType, pieces: ReturnType<typeof $contentPieces>): number {
  const node = point.getNode();
  if ($isTextNode(node)) {
    const piece = pieces.find((p) => p.node.is(node));
    return piece ? piece.start + point.offset : 0;
  }
  // an element point: before its offset-th child
  const children = $isElementNode(node) ? node.getChildren() : [];
  const child = children[point.offset];
  if (child) return pieces.find((p) => p.node.is(child))?.start ?? 0;
  const last = children[children.length - 1];
  return last ? (pieces.find((p) => p.node.is(last))?.end ?? 0) : 0;
}

export interface CaretState {
  start: number;
  end: number;
  collapsed: boolean;
  length: number;
}

export function $caretState(): CaretState | undefined {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) return undefined;
  const pieces = $contentPieces();
  const a = $pointOffset(selection.anchor, pieces);
  const f = $pointOffset(selection.focus, pieces);
  return { start: Math.min(a, f), end: Math.max(a, f), collapsed: selection.isCollapsed(), length: $getRoot().getTextContentSize() };
}

/** Puts a collapsed caret at a character offset of the text (clamped). */
export function $selectCharOffset(offset: number): void {
  const texts = $contentPieces().filter((p) => $isTextNode(p.node));
  if (texts.length === 0) {
    $getRoot().selectEnd();
    return;
  }
  const target = texts.find((p) => offset < p.end) ?? texts[texts.length - 1];
  const local = Math.min(target.end - target.start, Math.max(0, offset - target.start));
  (target.node as TextNode).select(local, local);
}
