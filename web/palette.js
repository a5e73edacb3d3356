// The key palette of a program's page, for a touch screen with no keyboard: a two-finger tap
// anywhere shows a button for every key the program acts on, over the picture and never drawn
// into the canvas; another two-finger tap, or its close button, hides it. A button queues its key
// as the keyboard does; held, the button of a key that steps (an arrow, a colour step) repeats
// it as a held key repeats. The palette stays open while keys act, and its bar drags it aside.
// Nothing of it shows or acts until a two-finger tap: a mouse, a keyboard and a one-finger tap do
// what they did without it. page.js makes it once; the program names its keys through `add`.
function ostivKeyPalette(page, hooks) {
  "use strict";
  // A keyboard's usual repeat: the first repeat after half a second, then 30 a second (as
  // Windows and most X and Wayland sessions set it; the page cannot read the system's own).
  const repeatDelayMs = 500;
  const repeatEveryMs = 33;
  // A finger that moves further than this (CSS pixels) makes no tap.
  const slop = 16;

  const keys = []; // { vk, name, what, repeats }, in the program's order
  let panel = null; // built at the first opening
  let placed = null; // { left, top } where the panel was last, in CSS pixels
  const palette = {
    sent: 0, // keys the buttons have queued, repeats included
    opened: 0, // times the palette was opened
    isOpen: function () { return panel !== null && panel.style.display !== "none"; },
    add: function (vk, name, what, repeats) {
      keys.push({ vk: vk, name: name, what: what, repeats: repeats });
    },
    open: open,
    close: close,
  };

  function send(vk) {
    if (page.state !== "running") return;
    palette.sent += 1;
    page.push({ kind: 0, key: vk, shift: false, ctrl: false });
  }

  // The press of one button by one pointer: a key that repeats goes at once and again while
  // held; any other goes when the finger is lifted on it, so that a finger slid off, or one of
  // a two-finger tap, presses nothing.
  let press = null; // { button, pointerId, key, timer }
  function endPress(sendKey) {
    if (!press) return;
    const p = press;
    press = null;
    if (p.timer !== null) clearTimeout(p.timer);
    p.button.classList.remove("down");
    if (sendKey && !p.key.repeats) send(p.key.vk);
  }
  function repeat() {
    if (!press) return;
    send(press.key.vk);
    press.timer = setTimeout(repeat, repeatEveryMs);
  }
  function keyButton(key) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "key";
    b.tabIndex = -1; // keys are the program's: none may move the focus to a button
    b.dataset.key = key.name;
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = key.name;
    const what = document.createElement("span");
    what.className = "what";
    what.textContent = key.what;
    b.append(name, what);
    b.addEventListener("pointerdown", function (e) {
      e.preventDefault();
      if (e.button !== 0 || fingers.size > 1) return;
      // A finger is kept by the button it went down on: let go, so that sliding off ends it.
      if (b.hasPointerCapture(e.pointerId)) b.releasePointerCapture(e.pointerId);
      endPress(false);
      press = { button: b, pointerId: e.pointerId, key: key, timer: null };
      b.classList.add("down");
      if (key.repeats) {
        send(key.vk);
        press.timer = setTimeout(repeat, repeatDelayMs);
      }
    });
    b.addEventListener("pointerup", function (e) {
      if (!press || press.pointerId !== e.pointerId) return;
      endPress(true);
      hooks.gestured();
    });
    for (const type of ["pointercancel", "pointerleave"]) {
      b.addEventListener(type, function (e) {
        if (press && press.pointerId === e.pointerId) endPress(false);
      });
    }
    return b;
  }

  function build() {
    panel = document.createElement("div");
    panel.id = "palette";
    panel.setAttribute("role", "dialog");
    panel.setAttribute("aria-label", "Keys of " + document.title);
    const bar = document.createElement("div");
    bar.id = "palette-bar";
    const title = document.createElement("span");
    title.textContent = "Keys \u00b7 drag here to move";
    const shut = document.createElement("button");
    shut.type = "button";
    shut.id = "palette-close";
    shut.tabIndex = -1;
    shut.setAttribute("aria-label", "Close the keys");
    shut.textContent = "\u00d7";
    shut.addEventListener("pointerdown", function (e) { e.preventDefault(); });
    shut.addEventListener("click", function () {
      close();
      hooks.gestured();
    });
    bar.append(title, shut);
    const grid = document.createElement("div");
    grid.id = "palette-keys";
    for (const k of keys) grid.append(keyButton(k));
    panel.append(bar, grid);
    panel.addEventListener("contextmenu", function (e) { e.preventDefault(); });
    dragBy(bar, shut);
    document.body.append(panel);
  }

  // The panel follows a finger (or the mouse) on its bar; at least the bar stays in view.
  function dragBy(bar, shut) {
    let from = null; // { pointerId, x, y, left, top }
    bar.addEventListener("pointerdown", function (e) {
      if (e.target === shut || e.button !== 0 || fingers.size > 1) return;
      e.preventDefault();
      from = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, left: placed.left, top: placed.top };
      bar.setPointerCapture(e.pointerId);
    });
    bar.addEventListener("pointermove", function (e) {
      if (!from || from.pointerId !== e.pointerId) return;
      place(from.left + e.clientX - from.x, from.top + e.clientY - from.y);
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
      bar.addEventListener(type, function (e) {
        if (from && from.pointerId === e.pointerId) from = null;
      });
    }
  }

  function place(left, top) {
    const w = panel.offsetWidth;
    const keep = 64; // of the bar's width, kept on the screen
    left = Math.min(Math.max(left, keep - w), innerWidth - keep);
    top = Math.min(Math.max(top, 0), innerHeight - document.getElementById("palette-bar").offsetHeight);
    placed = { left: left, top: top };
    panel.style.left = left + "px";
    panel.style.top = top + "px";
  }

  function open() {
    if (page.state !== "running" || keys.length === 0 || palette.isOpen()) return;
    if (!panel) build();
    panel.style.display = "block";
    palette.opened += 1;
    // At first at the bottom, in the middle, where a thumb reaches; later where it was left.
    if (placed) place(placed.left, placed.top);
    else place((innerWidth - panel.offsetWidth) / 2, innerHeight - panel.offsetHeight);
  }
  function close() {
    endPress(false);
    if (panel) panel.style.display = "none";
  }

  // The two-finger tap: two touches down together, both lifted, neither moved, no other touch
  // in between. Any second finger also ends a button's press without its key.
  const fingers = new Map(); // pointerId -> where it went down
  let gesture = { touches: 0, most: 0, spoilt: false };
  window.addEventListener("pointerdown", function (e) {
    if (e.pointerType !== "touch") return;
    if (fingers.size === 0) gesture = { touches: 0, most: 0, spoilt: false };
    fingers.set(e.pointerId, [e.clientX, e.clientY]);
    gesture.touches += 1;
    gesture.most = Math.max(gesture.most, fingers.size);
    if (fingers.size > 1) endPress(false);
  }, true);
  window.addEventListener("pointermove", function (e) {
    const at = fingers.get(e.pointerId);
    if (at && Math.hypot(e.clientX - at[0], e.clientY - at[1]) > slop) gesture.spoilt = true;
  }, true);
  function lifted(e, cancelled) {
    if (!fingers.delete(e.pointerId)) return;
    if (cancelled) gesture.spoilt = true;
    if (fingers.size > 0 || gesture.spoilt || gesture.touches !== 2 || gesture.most !== 2) return;
    if (palette.isOpen()) close();
    else open();
  }
  window.addEventListener("pointerup", function (e) { lifted(e, false); }, true);
  window.addEventListener("pointercancel", function (e) { lifted(e, true); }, true);
  // A press whose end may never come (the page hidden, the window left) ends there, unsent.
  document.addEventListener("visibilitychange", function () { endPress(false); });
  window.addEventListener("blur", function () { endPress(false); });
  // The panel kept in view when the viewport changes.
  window.addEventListener("resize", function () {
    if (palette.isOpen()) place(placed.left, placed.top);
  });
  return palette;
}
