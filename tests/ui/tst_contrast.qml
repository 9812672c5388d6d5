import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// Every text style of the theme against every background it is drawn on: at least 4.5:1 (the WCAG ratio
// for body text), computed from the theme's own colours, translucent ones laid over what is behind them.
TestCase {
    name: "Contrast"

    function channel(c) {
        return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    }
    function luminance(c) {
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    }
    // A translucent colour as drawn over an opaque one.
    function over(top, bottom) {
        const a = top.a;
        return Qt.rgba(top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1);
    }
    function ratio(fg, bg) {
        const l1 = luminance(over(fg, bg)), l2 = luminance(bg);
        return (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
    }

    function test_every_text_style_is_readable_data() {
        const plain = { content: Theme.contentBackground, window: Theme.windowBackground,
                        sidebar: Theme.sidebarBackground, control: Theme.controlBackground,
                        text: Theme.textBackground };
        const backgrounds = Object.assign({}, plain, {
            "search field": over(Theme.quaternaryFill, Theme.contentBackground),
            "confirm example": over(Theme.quaternaryFill, Theme.windowBackground),
            "chosen list": over(Theme.selectedRow, Theme.sidebarBackground),
            "paused strip": over(Qt.rgba(Theme.orangeIcon.r, Theme.orangeIcon.g, Theme.orangeIcon.b, 0.14), Theme.windowBackground),
            "access banner": over(Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.10), Theme.contentBackground),
            "number banner": over(Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.10), Theme.contentBackground),
        });
        const rows = [];
        // The neutral text styles are drawn on any of them.
        for (const [style, fg] of [["label", Theme.label], ["secondary", Theme.secondary], ["tertiary", Theme.tertiary]]) {
            for (const bg in backgrounds)
                rows.push({ tag: style + " on " + bg, fg: fg, bg: backgrounds[bg] });
        }
        // The coloured ones where they appear: links and list symbols' names, "Sent", Stop, the orange texts.
        for (const bg in plain) {
            rows.push({ tag: "accent on " + bg, fg: Theme.accent, bg: plain[bg] });
            rows.push({ tag: "green on " + bg, fg: Theme.green, bg: plain[bg] });
            rows.push({ tag: "red on " + bg, fg: Theme.red, bg: plain[bg] });
            rows.push({ tag: "orange on " + bg, fg: Theme.orange, bg: plain[bg] });
        }
        rows.push({ tag: "button title on accent", fg: Theme.accentText, bg: Theme.accent });
        return rows;
    }

    function test_every_text_style_is_readable(data) {
        const r = ratio(data.fg, data.bg);
        verify(r >= 4.5, data.tag + ": " + r.toFixed(2) + ":1");
    }

    // A disabled button's title looks disabled: lighter than the enabled title, in every role and size drawn
    // on a bezel (a prominent one dims its whole fill instead).
    Component { id: button; PushButton { enabled: false } }

    function test_disabled_buttons_are_drawn_dimmed_data() {
        return [
            { tag: "normal", role: "normal", size: "regular" },
            { tag: "destructive", role: "destructive", size: "large" },
            { tag: "small", role: "normal", size: "small" },
        ];
    }

    function test_disabled_buttons_are_drawn_dimmed(data) {
        const b = createTemporaryObject(button, this, { text: "Stop", role: data.role, controlSize: data.size });
        compare(String(b.contentItem.color), String(Theme.disabledText));
        verify(ratio(Theme.disabledText, Theme.controlBackground) < ratio(Theme.label, Theme.controlBackground));
    }
}
