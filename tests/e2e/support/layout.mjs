// Checks of what a screen shows, run in the page: by a browser test (handed
// to page.evaluate) and by the window test in the real window (read as text
// and run there). Each function stands alone: it uses nothing from outside
// its own body.

/** Everything on screen that runs off the window or hides a control (run in
 * the page). Each problem is one line naming the element. */
export function layoutProblems() {
  const width = window.innerWidth;
  const height = window.innerHeight;
  const problems = [];
  const name = (element) => {
    const classes = typeof element.className === "string" ? element.className.trim().split(/\s+/).filter(Boolean) : [];
    const text = (element.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 50);
    return `${element.tagName.toLowerCase()}${classes.map((c) => "." + c).join("")} "${text}"`;
  };
  const shown = (element) => {
    const style = getComputedStyle(element);
    if (style.visibility === "hidden" || style.display === "none") return false;
    const box = element.getBoundingClientRect();
    return box.width > 1 && box.height > 1;
  };
  const scrollsX = (style) => style.overflowX === "auto" || style.overflowX === "scroll";
  // Cut by an ancestor that clips: that ancestor answers for it.
  const clippedBy = (element) => {
    for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) {
      if (getComputedStyle(up).overflowX !== "visible") return up;
    }
    return null;
  };
  const fields = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION"]);

  if (document.documentElement.scrollWidth > width) problems.push("the page scrolls sideways");
  for (const element of document.body.querySelectorAll("*")) {
    if (!shown(element)) continue;
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    if (scrollsX(style) && !fields.has(element.tagName) && element.scrollWidth > element.clientWidth + 1) {
      problems.push(`scrolls sideways: ${name(element)}`);
    }
    if ((box.right > width + 1 || box.left < -1) && !clippedBy(element)) {
      problems.push(`runs off the window (${Math.round(box.left)}..${Math.round(box.right)}): ${name(element)}`);
    }
    if (style.textOverflow === "ellipsis" && element.scrollWidth > element.clientWidth + 1) {
      const tip = element.closest("[title]")?.getAttribute("title") ?? "";
      const text = (element.textContent ?? "").trim();
      if (!tip.includes(text)) problems.push(`cut without its whole text as a tooltip: ${name(element)}`);
    }
    if (element.tagName === "BUTTON" && element.scrollWidth > element.clientWidth + 1) {
      problems.push(`a button's text is cut: ${name(element)}`);
    }
  }
  // A menu shows its whole choice (the arrow takes about 20 px).
  const measure = document.createElement("canvas").getContext("2d");
  for (const select of document.querySelectorAll("select")) {
    if (!shown(select) || select.selectedIndex < 0) continue;
    const style = getComputedStyle(select);
    measure.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const text = select.options[select.selectedIndex].text;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
    if (measure.measureText(text).width > room) problems.push(`a menu's choice is cut: select "${text}"`);
  }
  // Short texts that must not wrap.
  for (const element of document.querySelectorAll(".now-badge, .today-time, .today-state, .sample-tag, .pill")) {
    if (!shown(element) || (element.textContent ?? "").trim() === "") continue;
    const lineHeight = parseFloat(getComputedStyle(element).lineHeight) || 20;
    if (element.getBoundingClientRect().height > lineHeight * 1.6) problems.push(`wraps: ${name(element)}`);
  }
  // The rows of a day share their columns.
  for (const list of document.querySelectorAll(".today-list")) {
    for (const cell of [".today-time", ".today-who", ".today-state"]) {
      const lefts = new Set([...list.querySelectorAll(`.today-row > ${cell}`)].map((e) => Math.round(e.getBoundingClientRect().left)));
      if (lefts.size > 1) problems.push(`the rows' ${cell} do not line up: ${[...lefts].join(", ")}`);
    }
  }
  // A dialog's own buttons (not those of a part that scrolls inside it) are
  // in the window.
  for (const dialog of document.querySelectorAll('[role="dialog"], [role="alertdialog"]')) {
    if (!shown(dialog)) continue;
    for (const button of dialog.querySelectorAll("button")) {
      if (!shown(button)) continue;
      let scroller = null;
      for (let up = button.parentElement; up && up !== dialog; up = up.parentElement) {
        const overflowY = getComputedStyle(up).overflowY;
        if (overflowY === "auto" || overflowY === "scroll") scroller = up;
      }
      if (scroller) continue;
      const box = button.getBoundingClientRect();
      if (box.top < 0 || box.left < 0 || box.bottom > height + 0.5 || box.right > width + 0.5) {
        problems.push(`a dialog's button is outside the window: ${name(button)}`);
      }
    }
  }
  return problems;
}

/** How the shown recovery key breaks (run in the page): its text, its
 * groups, and the groups that are not whole on one line. */
export function keyLines() {
  const key = document.querySelector('[data-testid="recovery-key"]');
  const groups = [...key.querySelectorAll(".key-group")];
  const split = groups.filter((group) => new Set([...group.getClientRects()].map((r) => Math.round(r.top))).size !== 1);
  const lineTops = new Set(groups.map((group) => Math.round(group.getBoundingClientRect().top)));
  return {
    text: key.textContent,
    groups: groups.map((group) => group.textContent),
    split: split.map((group) => group.textContent),
    lines: lineTops.size,
    overflows: key.scrollWidth > key.clientWidth + 1,
  };
}
