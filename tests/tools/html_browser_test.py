#!/usr/bin/env python3
"""The HTML export in a real browser.

Makes a datafile like the demo's (data/sample.csv and a few videos with
hostile and accented titles), exports it with `velmora-tool export --html`,
loads the page in headless Chromium at phone width and drives it over the
DevTools protocol on a pipe: types words into the search box key by key,
reads the rows left and the count, taps a video open, sorts a column, and
keeps a screenshot (catalogue-360.png in the output folder).

usage: html_browser_test.py VELMORA-TOOL SAMPLE.csv OUTDIR
Exit status 0 passed, 1 failed, 77 skipped (no Chromium).
"""
import csv
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import base64

EXTRA = (
    "title,star,year,location,qwik_note,notes\n"
    '"<img src=x onerror=""document.title=\'owned\'"">",Nobody,2001,Shelf Z,,\n'
    "Cr\u00e8me br\u00fbl\u00e9e,Audrey Tautou,2001,Shelf Z,sweet,\n"
    'Zardoz,Sean Connery,1974,Shelf Z,,"Bogart is not in this one,\nbut his name is in its notes"\n'
)


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print("ok:", what)


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ended by NUL,
    commands written to its fd 3, answers and events read from its fd 4."""

    def __init__(self, chromium, profile, log):
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.proc = subprocess.Popen(
            ["/bin/sh", "-c", 'exec "$0" "$@" 3<&%d 4>&%d' % (to_r, from_w), chromium] + flags,
            pass_fds=(to_r, from_w), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(to_r)
        os.close(from_w)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _read(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_r], [], [], left)[0]:
                raise Failed("no answer from Chromium")
            chunk = os.read(self.from_r, 1 << 16)
            if not chunk:
                raise Failed("Chromium went away")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def send(self, method, params=None, session=True, wait=60):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.to_w, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + wait
        while True:
            m = self._read(deadline)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise Failed("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def wait_event(self, method, wait=60):
        deadline = time.monotonic() + wait
        while True:
            for i, m in enumerate(self.events):
                if m.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read(deadline))

    def js(self, expr):
        r = self.send("Runtime.evaluate", {"expression": expr, "returnByValue": True})
        if "exceptionDetails" in r:
            raise Failed("script error: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def type(self, text):
        for ch in text:
            self.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": ch, "text": ch})
            self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": ch})

    def tap(self, selector):
        box = self.js("(function(){var r=document.querySelector(%s).getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2];})()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})

    def close(self):
        try:
            self.send("Browser.close", session=False, wait=10)
        except Failed:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def fold(s):
    return "".join(c for c in unicodedata.normalize("NFD", s) if not unicodedata.combining(c)).lower()


def main():
    tool, sample, outdir = sys.argv[1:4]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIP: Chromium is not installed (scripts/deps.sh installs it when it can), "
              "so the HTML page is not tried in a browser")
        return 77
    work = tempfile.mkdtemp(prefix="velmora-html-")
    try:
        with open(os.path.join(work, "extra.csv"), "w", encoding="utf-8") as f:
            f.write(EXTRA)
        for src in (sample, os.path.join(work, "extra.csv")):
            subprocess.run([tool, "import", "MOVIES", src], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
        page = os.path.join(work, "catalogue.html")
        subprocess.run([tool, "export", "MOVIES", "--html", page], cwd=work, check=True)

        # What the search must leave: every word in title, stars or notes.
        videos = list(csv.DictReader(open(sample, encoding="utf-8")))
        videos += list(csv.DictReader(EXTRA.splitlines(True)))
        def hits(words):
            out = []
            for v in videos:
                s = fold("\n".join(v.get(k) or "" for k in ("title", "star", "qwik_note", "notes")))
                if all(fold(w) in s for w in words.split()):
                    out.append(v["title"])
            return sorted(out)

        os.makedirs(outdir, exist_ok=True)
        log = open(os.path.join(outdir, "chromium.log"), "w")
        b = Browser(chromium, os.path.join(work, "profile"), log)
        try:
            target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)
            b.session = b.send("Target.attachToTarget",
                               {"targetId": target["targetId"], "flatten": True},
                               session=False)["sessionId"]
            b.send("Emulation.setDeviceMetricsOverride",
                   {"width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": True})
            b.send("Page.enable")
            b.send("Page.navigate", {"url": "file://" + page})
            b.wait_event("Page.loadEventFired")

            total = len(videos)
            check(b.js("document.getElementById('count').textContent") == "%d videos" % total,
                  "the count of all %d videos is shown" % total)
            check(b.js("document.images.length") == 0 and b.js("document.title") != "owned",
                  "a title full of markup stays text")
            check(b.js("document.documentElement.scrollWidth") <= 360,
                  "nothing wider than a 360-pixel screen")

            b.tap("#q")
            b.type("bogart")
            shown = sorted(b.js("[...document.querySelectorAll('#list tr.v:not([hidden])')]"
                                ".map(r => r.cells[0].textContent)"))
            want = hits("bogart")
            check(shown == want and len(want) >= 3, "typing 'bogart' leaves %s" % want)
            check(b.js("document.getElementById('count').textContent") ==
                  "%d of %d videos" % (len(want), total), "the count says how many are left")

            b.tap("#list tr.v:not([hidden])")
            fields = b.js("(function(){var d=document.querySelector('#list tr.v:not([hidden])')"
                          ".nextElementSibling;return d.hidden ? null : "
                          "[...d.querySelectorAll('dt')].map(t => t.textContent);})()")
            check(fields is not None and len(fields) == 9, "tapping a video shows its nine fields")
            b.send("Page.captureScreenshot", {"format": "png"})  # settles layout
            shot = b.send("Page.captureScreenshot", {"format": "png"})["data"]
            with open(os.path.join(outdir, "catalogue-360.png"), "wb") as f:
                f.write(base64.b64decode(shot))

            b.tap("#q")
            b.js("var q=document.getElementById('q'); q.value=''; q.dispatchEvent(new Event('input'))")
            b.type("creme")
            shown = b.js("[...document.querySelectorAll('#list tr.v:not([hidden])')]"
                         ".map(r => r.cells[0].textContent)")
            check(shown == ["Cr\u00e8me br\u00fbl\u00e9e"], "'creme' finds 'Cr\u00e8me br\u00fbl\u00e9e'")

            b.js("var q=document.getElementById('q'); q.value=''; q.dispatchEvent(new Event('input'))")
            b.tap("#list th[data-field='4']")
            years = b.js("[...document.querySelectorAll('#list tr.v')].map(r => r.cells[1].textContent)")
            check(years == sorted(years, key=lambda y: (y == "", y)), "the Year heading sorts by year")
            b.tap("#list th[data-field='4']")
            years = b.js("[...document.querySelectorAll('#list tr.v')].map(r => r.cells[1].textContent)")
            check(years[0] >= years[-1], "a second tap sorts the other way")
        finally:
            b.close()
            log.close()
        print("screenshot:", os.path.join(outdir, "catalogue-360.png"))
        return 0
    except Failed as e:
        print("FAILED:", e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
