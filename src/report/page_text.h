/*
 * Holds the unchanging text of the report's page as compile-time constants, ready to be written
 * out as they stand, with no escaping and nothing to fill in. The style sheet is tied to the
 * drawing code by class names: the SVG elements carry names such as "retry", "rtt-dot" and "bar
 * to", and take their colours from the rules here. The legend repeats those colours by value, so a
 * change of colour has to be made in both places.
 */
#pragma once
// The fixed parts of the report's page: its style sheet (screen and print), the
// timeline's legend and the glossary of the words that must stay.

#include <string_view>

namespace report {

// A raw string, so quotes and line breaks need no escapes, but a closing parenthesis followed by a
// double quote would end it. ".bar.to" names two classes and therefore wins over ".bar". In print,
// each section that follows a run's section starts a new page, pictures are not split, and a
// table's head is repeated on every page it runs over.
inline constexpr std::string_view kStyle = R"(
body{font-family:sans-serif;margin:2em auto;padding:0 1em;color:#222;background:#fff;max-width:1000px}
h1{font-size:1.6em}h2{border-bottom:2px solid #246;padding-bottom:.2em;margin-top:2em}
h3{margin-top:1.4em}
svg{display:block;width:100%;height:auto;margin:.5em 0;font-size:12px}
svg text{fill:#333}
table{border-collapse:collapse;margin:1em 0}
td,th{border:1px solid #bbb;padding:.2em .6em;text-align:left;vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums}
.figures-grid{display:flex;gap:2em;align-items:flex-start;flex-wrap:wrap}
table.conditions th{font-weight:normal;color:#555}
.verdict{font-size:1.15em;border:2px solid #888;padding:.6em 1em;margin:1em 0}
.verdict.pass{border-color:#2b9348}.verdict.fail{border-color:#d62828}
.result{font-weight:bold;margin-right:.6em}.pass .result{color:#1d6b33}.fail .result{color:#a11}
table.messages td.timed-out{color:#a11}table.messages td.cleared,table.messages td.pending{color:#666}
.legend span{display:inline-block;margin-right:1.2em;font-size:.85em}
.legend i{display:inline-block;width:.9em;height:.9em;margin-right:.3em;vertical-align:middle}
.meta{color:#555}.bad{background:#fff4f0;border:1px solid #d99;padding:.5em 1em}
.agree{color:#262}.disagree{color:#a22}
dl.glossary dt{font-weight:bold;margin-top:.4em}dl.glossary dd{margin-left:1.5em}
.first{fill:#2a6fdb}.retry{fill:#f08c00}.resend{fill:#e6c200}.unknown{fill:#888}
.ack{fill:#2b9348}.timeout{fill:#d62828}.shown{fill:#7b2cbf}.repeat{fill:#c77dff}
.badcheck{fill:#9d0208}.beacon{fill:#6c757d}.keyed{fill:#adb5bd}.line{fill:#2a6fdb}
.bar{fill:#2a6fdb}.bar.to{fill:#d62828}.axis{stroke:#999;stroke-width:1}.grid{stroke:#e3e3e3}
.rtt-line{fill:none;stroke:#2a6fdb;stroke-width:1}.rtt-dot{fill:#2a6fdb}
.rtt-band{fill:none;stroke:#2a6fdb;stroke-width:1}
@page{size:auto;margin:12mm}
@media print{
body{margin:0;padding:0;max-width:none;font-size:10pt}
section.run~section{break-before:page}h2{margin-top:0}h2,h3{break-after:avoid}
svg,.verdict,table.figures,table.conditions{break-inside:avoid}
tr{break-inside:avoid}thead{display:table-header-group}
}
)";

// The swatches are HTML elements, which the SVG property "fill" does not colour, so each carries
// its own background. The values are those of the classes keyed, first, retry, resend, ack,
// timeout, shown, repeat, badcheck and beacon.
inline constexpr std::string_view kLegend =
    "<p class=\"legend\">"
    "<span><i style=\"background:#adb5bd\"></i>radio keyed</span>"
    "<span><i style=\"background:#2a6fdb\"></i>first send</span>"
    "<span><i style=\"background:#f08c00\"></i>attempt 2 to 5</span>"
    "<span><i style=\"background:#e6c200\"></i>sent again early</span>"
    "<span><i style=\"background:#2b9348\"></i>acknowledged</span>"
    "<span><i style=\"background:#d62828\"></i>timed out</span>"
    "<span><i style=\"background:#7b2cbf\"></i>message shown</span>"
    "<span><i style=\"background:#c77dff\"></i>repeat</span>"
    "<span><i style=\"background:#9d0208\"></i>damaged frame</span>"
    "<span><i style=\"background:#6c757d\"></i>beacon</span></p>\n";

// The id lets a link on the page lead here. The limit of five attempts is written out in words, as
// it is in the legend's "attempt 2 to 5", so both texts must follow if that limit changes.
inline constexpr std::string_view kGlossary =
    "<section class=\"glossary\" id=\"glossary\">\n<h2>Words used on this page</h2>\n"
    "<dl class=\"glossary\">\n"
    "<dt>Attempt</dt><dd>Each message is sent up to five times until the far end "
    "acknowledges it; attempt 1 is the first send.</dd>\n"
    "<dt>Sent again early</dt><dd>The same attempt sent once more because a frame came in "
    "while waiting; it does not count as an attempt.</dd>\n"
    "<dt>Timed out</dt><dd>The fifth attempt was not acknowledged either.</dd>\n"
    "<dt>Round trip</dt><dd>From the end of a send to the acknowledgement that answered "
    "it.</dd>\n"
    "<dt>Stray acknowledgement</dt><dd>An acknowledgement that arrived when nothing was waiting "
    "for one.</dd>\n"
    "<dt>Keyed, duty cycle</dt><dd>The radio is keyed while it transmits; the duty cycle is the "
    "share of the run it was keyed.</dd>\n"
    "<dt>Damaged frame</dt><dd>A frame whose check bytes do not match its text.</dd>\n"
    "<dt>Bytes that were no frame</dt><dd>Bytes received that were no part of a frame: noise, "
    "or text in Unfiltered mode.</dd>\n"
    "</dl>\n</section>\n";

}  // namespace report
