import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import type { ClientDetails, ClientExport } from "../../../src/backend/types";
import { cleanExportHtml } from "../../../src/screens/export/cleanExportHtml";
import { ExportDocument } from "../../../src/screens/export/ExportDocument";
import { newExportPassword } from "../../../src/screens/export/password";

// Each hostile stored document, and what must be left of it.
const HOSTILE: [what: string, html: string, expected: string][] = [
  ["script", '<p>a</p><script>alert(1)</script><p>b</p>', "<p>a</p><p>b</p>"],
  ["iframe", '<p>a<iframe src="https://x.example/"></iframe></p>', "<p>a</p>"],
  ["srcdoc iframe", '<iframe srcdoc="<script>alert(1)</script>">x</iframe>ok', "ok"],
  ["meta refresh", '<meta http-equiv="refresh" content="0;url=https://x.example/"><p>a</p>', "<p>a</p>"],
  ["base", '<base href="https://x.example/"><p>a</p>', "<p>a</p>"],
  ["style element", "<style>body{display:none}</style><p>a</p>", "<p>a</p>"],
  ["style attribute", '<p style="background:url(https://x.example/t)">a</p>', "<p>a</p>"],
  ["link", '<link rel="stylesheet" href="https://x.example/s.css"><p>a</p>', "<p>a</p>"],
  [
    "form controls",
    '<form action="https://x.example/"><input name="p" value="v"><button>Send</button><select><option>o</option></select><textarea>t</textarea></form><p>a</p>',
    "<p>a</p>",
  ],
  ["stray input", '<p>a<input type="text" autofocus onfocus="alert(1)"></p>', "<p>a</p>"],
  ["javascript link", '<p><a href="javascript:alert(1)">go</a></p>', "<p>go</p>"],
  ["spaced JavaScript link", '<p><a href="  JaVaScRiPt:alert(1)">go</a></p>', "<p>go</p>"],
  ["data link", '<p><a href="data:text/html,<script>alert(1)</script>">go</a></p>', "<p>go</p>"],
  ["plain link", '<p><a href="https://x.example/">go</a></p>', "<p>go</p>"],
  ["image with onerror", '<p>a<img src="x" onerror="alert(1)"></p>', "<p>a</p>"],
  ["event attributes", '<div class="doc-session" onclick="alert(1)" onmouseover="x()">a</div>', '<div class="doc-session">a</div>'],
  ["id, data and aria attributes", '<p id="root" data-x="1" aria-hidden="true" title="t">a</p>', "<p>a</p>"],
  ["svg onload", '<svg onload="alert(1)"><circle r="1"></circle><text>s</text></svg><p>a</p>', "<p>a</p>"],
  ["svg script and link", '<svg><script>alert(1)</script><a href="javascript:alert(1)"><text>x</text></a></svg>ok', "ok"],
  ["svg foreignObject", "<svg><foreignObject><iframe></iframe><p>inner</p></foreignObject></svg>ok", "ok"],
  ["mathml", '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>ok', "ok"],
  ["mathml link", '<math href="javascript:alert(1)"><mi>x</mi></math>ok', "ok"],
  ["noscript mutation", '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>ok', "<p>ok</p>"],
  ["template", "<template><script>alert(1)</script></template>ok", "ok"],
  ["object and embed", '<object data="x.swf"><embed src="x.swf"></object>ok', "ok"],
  ["unknown elements unwrapped", "<article class=\"print-doc\"><marquee>m</marquee><custom-el>c</custom-el></article>", '<article class="print-doc">mc</article>'],
  ["whole document", "<html><head><title>T</title><meta charset=\"x\"></head><body><p>a</p></body></html>", "<p>a</p>"],
];

describe("cleanExportHtml", () => {
  it.each(HOSTILE)("leaves only the allowed markup: %s", (_what, html, expected) => {
    expect(cleanExportHtml(html)).toBe(expected);
  });

  it("keeps the allowed elements and their three attributes", () => {
    const html =
      '<article class="print-doc" lang="fr"><header class="doc-head"><h1>T</h1></header>' +
      '<section class="doc-section"><h2>S</h2><dl class="doc-fields"><div><dt>a</dt><dd>b</dd></div></dl>' +
      '<ol start="3"><li><strong>x</strong> <em>y</em> <s>z</s> <code>c</code></li></ol><ul><li>u</li></ul>' +
      "<blockquote>q</blockquote><pre><code>p</code></pre><p>l1<br>l2</p><hr><h3>h</h3><span>s</span></section>" +
      '<footer class="doc-foot"><p>f</p></footer></article>';
    expect(cleanExportHtml(html)).toBe(html);
  });

  it("leaves a rendered export document exactly as it was drawn", () => {
    const client: ClientDetails = {
      id: 1,
      fields: {
        title: "Ms", first_name: "Ada", last_name: "Byron", pronouns: "she/her", date_of_birth: "1990-01-02",
        mobile: "07700 900123", other_phone: null, address_1: "1 Road", address_2: null, city: "York",
        county: null, postcode: "YO1 1AA", country: null, gp_name: "Dr Who", gp_address: null,
        medical_notes: "**Asthma** <script>alert(1)</script>", anything_else: null,
        default_fee: "60", fee_currency: "GBP",
      },
      source: "typed",
      created_at: "2026-01-01T10:00:00.000Z",
      updated_at: "2026-01-01T10:00:00.000Z",
      emails: [{ id: 1, email: "ada@example.org", is_primary: true }],
      emergency_contacts: [{ id: 1, name: "Bob", relationship: "brother", phone: null }],
      channels: ["sms", "whatsapp"],
      consents: [{ document: "contract", version_date: null, agreed_at: "2026-01-01T10:00:00.000Z" }],
      label_ids: [1, 99],
    };
    const answer: ClientExport = {
      client,
      sessions: [
        {
          id: 5, starts_at: "2026-02-01T10:00:00.000Z", duration_minutes: 50, attendance: "attended",
          label_ids: [], others: [{ id: 2, first_name: "Cy", last_name: null }], note_title: "First",
          note: "# Heading\n\n- one\n- two\n\n3. three\n\n> quoted `code`\n\n<img src=x onerror=alert(1)> [link](javascript:alert(1))",
        },
        { id: 6, starts_at: "2026-02-08T10:00:00.000Z", duration_minutes: null, attendance: null, label_ids: [], others: [], note_title: null, note: "" },
      ],
      other_notes: [{ created_at: "2026-02-02T10:00:00.000Z", title: "General", body: "Some ~~words~~ *here*" }],
      timeline: [{ occurred_at: "2025-12-01T10:00:00.000Z", kind: "import", summary: null, detail: "d" }],
      exports: [],
    };
    const { container } = render(
      <ExportDocument
        answer={answer}
        labels={[{ id: 1, name: "Adult", colour: null, applies_to: "contact" } as never]}
        defaultCurrency="GBP"
        choices={{
          prepared: "2026-03-01T12:00:00.000Z",
          reasonText: "Subject access request",
          requestedBy: "Ada",
          recipient: "Ada by email",
          notesIncluded: true,
          showNames: false,
        }}
      />,
    );
    const drawn = container.querySelector(".print-doc")!.outerHTML;
    expect(drawn).toContain("Asthma");
    expect(drawn).toContain("with 1 other person");
    expect(cleanExportHtml(drawn)).toBe(drawn);
  });
});

describe("newExportPassword", () => {
  it("gives four groups of four from the 32 characters", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 200; i += 1) {
      const password = newExportPassword();
      expect(password).toMatch(/^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
      seen.add(password);
    }
    expect(seen.size).toBe(200);
  });
});
