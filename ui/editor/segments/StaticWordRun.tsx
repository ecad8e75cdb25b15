// Words as plain decorated spans: the static rows and the timeline's static runs. Painted by the
// one decoration rule when the run paints live, else in the default style.
// One element a word, the spaces between them bare text, and the default colour set once on the
// run: a row mounted while the list scrolls costs half the word elements it did, and words
// without an inline style of their own share their computed style in the web view.
import { Fragment, type HTMLAttributes, useMemo } from "react";
import type { EditorWord } from "../document/words";
import type { ViewDecorationInputs } from "./decoration";
import { decorationContext, DECORATION_STYLES, decorationKind, effectiveSelection, NO_FLAGS, styleTextToObject, timeSpacingMarginPx, wordDataAttributes, wordFlags } from "./decoration";

export interface StaticWordRunProps extends Omit<HTMLAttributes<HTMLSpanElement>, "children">, ViewDecorationInputs {
  words: readonly EditorWord[];
  firstGlobalWordIndex: number;
  paintLive: boolean;
  localActiveOffset?: number;
  pinnedTokenIndexInBlock?: number;
  timeSpaced?: boolean;
}

const DEFAULT_STYLE = styleTextToObject(DECORATION_STYLES.default);

export function StaticWordRun(props: StaticWordRunProps) {
  const {
    words,
    firstGlobalWordIndex,
    paintLive,
    localActiveOffset,
    pinnedTokenIndexInBlock,
    jumpOriginTime,
    listenTrailEnabled,
    listenProofExclusions,
    seekFlashOn,
    selection,
    qaIssueWordIndices,
    qaIssueSummariesByWordIndex,
    timeSpaced,
    ...rest
  } = props;
  const paints = useMemo(() => {
    const ctx = decorationContext(words, firstGlobalWordIndex, localActiveOffset, pinnedTokenIndexInBlock, {
      jumpOriginTime,
      listenTrailEnabled,
      listenProofExclusions,
      selection,
      qaIssueWordIndices,
    });
    const clamped = effectiveSelection(selection);
    return words.map((w, i) => {
      const flags = paintLive ? wordFlags(ctx, i, clamped) : NO_FLAGS;
      const kind = paintLive ? decorationKind(flags, { hasTextSelection: false, seekFlashOn: !!seekFlashOn }) : "default";
      const style = kind === "default" ? undefined : styleTextToObject(DECORATION_STYLES[kind]);
      const margin = timeSpaced && i > 0 ? timeSpacingMarginPx(words[i - 1], w) : 0;
      return { flags, style: margin > 0 ? { ...style, marginLeft: `${margin}px` } : style };
    });
  }, [words, firstGlobalWordIndex, paintLive, localActiveOffset, pinnedTokenIndexInBlock, jumpOriginTime, listenTrailEnabled, listenProofExclusions, seekFlashOn, selection, qaIssueWordIndices, timeSpaced]);
  return (
    <span {...rest} style={rest.style ? { ...DEFAULT_STYLE, ...rest.style } : DEFAULT_STYLE}>
      {words.map((w, i) => (
        <Fragment key={i}>
          {i > 0 && " "}
          <span style={paints[i].style} title={qaIssueSummariesByWordIndex?.get(firstGlobalWordIndex + i)} {...wordDataAttributes(paints[i].flags, i, firstGlobalWordIndex)}>
            {w.word}
          </span>
        </Fragment>
      ))}
    </span>
  );
}
