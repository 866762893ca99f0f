// export_html.cpp - the catalogue as one page to carry on a phone.
//
// Everything is in the one file: the styles, the script and the videos as
// ordinary table rows, so the page needs no network and no file beside it,
// and it lists every video even where scripts are off. Each video is two
// rows: the summary (title, year, category, location, critique) and, hidden
// until the summary is tapped, every one of its nine fields. Every text from
// the datafile is HTML-escaped where it is written; the script reads the
// texts back from the page and only ever sets textContent, so a title can
// never become markup.
#include "fields.h"
#include "videos.h"

namespace vtool {

namespace {

// The labels of the entry form, one per field.
const char* const kLabels[kFields] = {"Title",    "Stars",    "Rating",   "Category", "Year",
                                      "Location", "Critique", "Comments", "Notes"};
// The summary columns: field numbers, and whether a narrow screen hides it.
struct Column {
  int field;
  bool wide_only;
};
const Column kColumns[] = {{0, false}, {4, false}, {3, true}, {5, false}, {6, true}};

std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

const char kStyle[] = R"CSS(
:root { color-scheme: light dark; --line: #8884; --head: #2a5d84; }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.4 system-ui, sans-serif; }
header { position: sticky; top: 0; padding: 8px 10px; background: Canvas; border-bottom: 1px solid var(--line); }
h1 { font-size: 1.1em; margin: 0 0 6px; }
#q { width: 100%; font-size: 1.1em; padding: 8px; border: 1px solid #888; border-radius: 6px; }
#count { margin: 6px 0 0; font-size: .9em; }
table { width: 100%; border-collapse: collapse; table-layout: auto; }
th { text-align: left; padding: 6px; cursor: pointer; user-select: none;
     color: #fff; background: var(--head); white-space: nowrap; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
td { padding: 6px; border-bottom: 1px solid var(--line); vertical-align: top; overflow-wrap: anywhere; }
tr.v { cursor: pointer; }
tr.v:focus { outline: 2px solid var(--head); outline-offset: -2px; }
tr.v.open td { border-bottom: none; font-weight: bold; }
tr.d td { background: #8881; }
dl { margin: 0; display: grid; grid-template-columns: max-content 1fr; gap: 2px 10px; }
dt { font-weight: bold; }
dd { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; }
.wide { display: none; }
@media (min-width: 600px) { .wide { display: table-cell; } }
)CSS";

const char kScript[] = R"JS(
(function () {
  "use strict";
  var body = document.querySelector("#list tbody");
  var box = document.getElementById("q");
  var count = document.getElementById("count");
  // Accents and case do not matter to the search: "creme" finds "Crème".
  function fold(s) { return s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase(); }
  var rows = [];
  var summaries = body.querySelectorAll("tr.v");
  for (var i = 0; i < summaries.length; i++) {
    var v = summaries[i], d = v.nextElementSibling, dd = d.querySelectorAll("dd"), f = [];
    for (var j = 0; j < dd.length; j++) f.push(dd[j].textContent);
    rows.push({ v: v, d: d, f: f, at: i, s: fold([f[0], f[1], f[7], f[8]].join("\n")) });
  }
  function toggle(r) {
    r.d.hidden = !r.d.hidden;
    r.v.classList.toggle("open", !r.d.hidden);
    r.v.setAttribute("aria-expanded", String(!r.d.hidden));
  }
  rows.forEach(function (r) {
    r.v.addEventListener("click", function () { toggle(r); });
    r.v.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); toggle(r); }
    });
  });
  function videos(n) { return n + (n === 1 ? " video" : " videos"); }
  function filter() {
    var words = fold(box.value).split(/\s+/).filter(Boolean), shown = 0;
    rows.forEach(function (r) {
      var hit = words.every(function (w) { return r.s.indexOf(w) >= 0; });
      r.v.hidden = !hit;
      if (!hit && !r.d.hidden) toggle(r);
      if (hit) shown++;
    });
    count.textContent = words.length ? shown + " of " + videos(rows.length) : videos(rows.length);
  }
  box.addEventListener("input", filter);
  var heads = document.querySelectorAll("#list th");
  var names = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });
  function sortBy(th) {
    var k = Number(th.dataset.field), down = th.getAttribute("aria-sort") === "ascending";
    for (var i = 0; i < heads.length; i++) heads[i].removeAttribute("aria-sort");
    th.setAttribute("aria-sort", down ? "descending" : "ascending");
    rows.sort(function (a, b) {
      var x = a.f[k], y = b.f[k], c;
      if (x === "" || y === "") c = (x === "") - (y === "");  // blanks last either way
      else c = (down ? -1 : 1) * names.compare(x, y);
      return c || a.at - b.at;
    });
    rows.forEach(function (r) { body.appendChild(r.v); body.appendChild(r.d); });
  }
  for (var h = 0; h < heads.length; h++) {
    heads[h].addEventListener("click", function () { sortBy(this); });
    heads[h].addEventListener("keydown", function (e) { if (e.key === "Enter") sortBy(this); });
  }
  filter();
})();
)JS";

class HtmlWriter : public VideoWriter {
 public:
  explicit HtmlWriter(std::string name) : name_(std::move(name)) {}
  void begin(std::ostream&) override {}
  // The rows are kept until the end, where the count is known for the
  // heading; the page is written in one go.
  void video(std::ostream&, const std::vector<std::string>& f) override {
    ++count_;
    rows_ += "<tr class=\"v\" tabindex=\"0\" aria-expanded=\"false\">";
    for (const Column& c : kColumns)
      rows_ += std::string(c.wide_only ? "<td class=\"wide\">" : "<td>") +
               escape(f[size_t(c.field)]) + "</td>";
    rows_ += "</tr>\n<tr class=\"d\" hidden><td colspan=\"" + std::to_string(std::size(kColumns)) +
             "\"><dl>";
    for (int i = 0; i < kFields; ++i)
      rows_ += std::string("<dt>") + kLabels[i] + "</dt><dd>" + escape(f[size_t(i)]) + "</dd>";
    rows_ += "</dl></td></tr>\n";
  }
  void end(std::ostream& to) override {
    const std::string name = escape(name_);
    to << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
       << "<title>" << name << " - video catalogue</title>\n<style>" << kStyle
       << "</style>\n</head>\n"
       << "<body>\n<header>\n<h1>" << name << "</h1>\n"
       << "<input id=\"q\" type=\"search\" placeholder=\"Search title, stars, notes\" "
          "autocomplete=\"off\" aria-label=\"Search title, stars and notes\">\n"
       << "<p id=\"count\" aria-live=\"polite\">" << count_ << (count_ == 1 ? " video" : " videos")
       << "</p>\n</header>\n<table id=\"list\">\n<thead><tr>";
    for (const Column& c : kColumns)
      to << "<th" << (c.wide_only ? " class=\"wide\"" : "") << " data-field=\"" << c.field
         << "\" tabindex=\"0\">" << kLabels[c.field] << "</th>";
    to << "</tr></thead>\n<tbody>\n"
       << rows_ << "</tbody>\n</table>\n<script>" << kScript << "</script>\n</body>\n</html>\n";
  }

 private:
  std::string name_, rows_;
  long count_ = 0;
};

}  // namespace

std::unique_ptr<VideoWriter> html_writer(const std::string& datafile) {
  return std::make_unique<HtmlWriter>(datafile);
}

}  // namespace vtool
