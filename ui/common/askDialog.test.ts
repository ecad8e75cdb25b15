import { describe, expect, it } from "vitest";
import { askConfirm, askText, registerAskHost } from "./askDialog";

describe("the page's questions", () => {
  it("without a host a question is answered as cancelled: nothing destructive happens unasked", async () => {
    expect(await askConfirm({ message: "Delete?", confirmLabel: "Delete", destructive: true })).toBe(false);
    expect(await askText({ message: "Name:", confirmLabel: "Save" })).toBeNull();
  });

  it("the host answers; a host removed answers no more", async () => {
    const remove = registerAskHost((request) => (request.kind === "text" ? request.answer(`${request.defaultValue} 2`) : request.answer(true)));
    expect(await askConfirm({ message: "Open it now?", path: "/out/a.vtt", confirmLabel: "Open" })).toBe(true);
    expect(await askText({ message: "Recipe name:", defaultValue: "Hearing", confirmLabel: "Save" })).toBe("Hearing 2");
    remove();
    expect(await askConfirm({ message: "Open it now?", confirmLabel: "Open" })).toBe(false);
  });
});
