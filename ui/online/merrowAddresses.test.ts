// The cloud address switch: the address table, where a switch goes, its notice and its shortcut.
import { describe, expect, it } from "vitest";
import { isApiSwitchKey } from "./apiUrlSwitch";
import { isLocalAddress, isProductionAddress, switchTargetFrom, switchToast } from "./merrowAddresses";
import { MERROW_LOCAL_URL, MERROW_PRODUCTION_URL } from "../config/merrowService";

describe("cloud addresses", () => {
  it.each([
    // [address, production, local, what a switch stores from it]
    [MERROW_PRODUCTION_URL, true, false, MERROW_LOCAL_URL],
    [`${MERROW_PRODUCTION_URL}/`, true, false, MERROW_LOCAL_URL], // one trailing "/" is dropped
    [`  ${MERROW_PRODUCTION_URL} `, true, false, MERROW_LOCAL_URL], // blanks trimmed
    [`${MERROW_PRODUCTION_URL}//`, false, false, MERROW_LOCAL_URL], // but only one "/"
    ["http://localhost:3000", false, true, ""], // local goes back to the default
    ["http://localhost:3000/", false, true, ""],
    ["http://127.0.0.1:3000", false, true, ""], // the numeric loopback counts as local
    ["http://127.0.0.1:3001", false, false, MERROW_LOCAL_URL],
    ["https://staging.example.test", false, false, MERROW_LOCAL_URL], // a third address moves to local
  ])("%j: production %s, local %s, switch stores %j", (url, production, local, target) => {
    expect([isProductionAddress(url), isLocalAddress(url), switchTargetFrom(url)]).toEqual([production, local, target]);
  });

  it.each([
    [MERROW_PRODUCTION_URL, "http://localhost:3000", { variant: "info", message: "Merrow API → http://localhost:3000" }],
    ["http://localhost:3000", MERROW_PRODUCTION_URL, { variant: "info", message: `Merrow API → ${MERROW_PRODUCTION_URL}` }],
    // the environment holds the address: nothing moved
    ["http://127.0.0.1:9", "http://127.0.0.1:9", { variant: "warn", message: "API URL locked by MERROW_BASE_URL env var (http://127.0.0.1:9)" }],
  ])("a switch from %j to %j tells %j", (oldUrl, newUrl, toast) => {
    expect(switchToast(oldUrl, newUrl)).toEqual(toast);
  });
});

describe("the switch's shortcut", () => {
  const key = (over: Partial<{ key: string; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; target: unknown }> = {}) => ({
    key: "U",
    shiftKey: true,
    ctrlKey: true,
    metaKey: false,
    target: { tagName: "DIV" },
    ...over,
  });

  it.each([
    ["Ctrl+Shift+U", key(), true],
    ["Cmd+Shift+u", key({ key: "u", ctrlKey: false, metaKey: true }), true],
    ["without Shift", key({ shiftKey: false }), false],
    ["without Ctrl or Cmd", key({ ctrlKey: false }), false],
    ["in a text input", key({ target: { tagName: "INPUT", type: "text" } }), false],
    ["in a text area", key({ target: { tagName: "TEXTAREA" } }), false],
    ["in a read-only text area", key({ target: { tagName: "TEXTAREA", readOnly: true } }), true],
    ["on a check box", key({ target: { tagName: "INPUT", type: "checkbox" } }), true],
    ["in editable content", key({ target: { tagName: "SPAN", isContentEditable: true } }), false],
  ])("%s in a development build: %s", (_name, event, switches) => {
    expect(isApiSwitchKey(event, true)).toBe(switches);
  });

  it("does nothing in a product build, as the tests are", () => {
    expect(isApiSwitchKey(key())).toBe(false);
  });
});
