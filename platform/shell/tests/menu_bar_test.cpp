// The menu bar's text conversions; no display needed.
#include <gtest/gtest.h>

#include "platform/shell/menu_bar.hpp"

namespace {
using platform::shell::mnemonic_label;
using platform::shell::parse_accelerator;

TEST(Accelerators, TheCoreSyntaxBecomesGtkKeysAndModifiers) {
    struct Case {
        const char* text;
        guint key;
        GdkModifierType modifiers;
    };
    const Case cases[] = {
        {"CmdOrCtrl+U", GDK_KEY_u, GDK_CONTROL_MASK},  // CmdOrCtrl is Control on Linux; letters lower-cased
        {"CmdOrCtrl+Shift+O", GDK_KEY_o, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
        {"F11", GDK_KEY_F11, GdkModifierType(0)},  // a named key without modifiers
        {"ctrl+alt+Delete", GDK_KEY_Delete, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK)},  // any letter case
        {"Ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK},  // "+" as the key itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto a = parse_accelerator(c.text);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->key, c.key);
        EXPECT_EQ(a->modifiers, c.modifiers);
    }
}

TEST(Accelerators, TextThatNamesNoKeyIsRefused) {
    for (const char* text : {"", "Hyper+U", "CmdOrCtrl+", "NoSuchKey", "Ctrl+NoSuchKey"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_accelerator(text));
    }
}

TEST(MenuLabels, TheAccessKeyMarkerIsSpelledForGtk) {
    EXPECT_EQ(mnemonic_label("Cu&t"), "Cu_t");
    EXPECT_EQ(mnemonic_label("Select &All"), "Select _All");
    EXPECT_EQ(mnemonic_label("Open\u2026"), "Open\u2026");  // no marker: the label as it is
    EXPECT_EQ(mnemonic_label("snake_case"), "snake__case");  // a literal underscore stays visible
}
}  // namespace
