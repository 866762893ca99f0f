// screen_line.cpp - the question line: a one-line editor that scrolls
// sideways, with the questions asked before it under Up and Down.
//
// The text is kept whole; only the part from `offset_` shows. The cursor
// may stand one past the last character (where the next one goes), so the
// shown part always has a cell for it.
#include "kit/kit.h"
#include "talkova/screen.h"

namespace talkova {

namespace {

bool printable(int key) { return (key >= 32 && key < 127) || (key >= 128 && key <= 255); }

bool ends_line(int key) {
  return key == KC_ENTER || key == KC_ESC || key == KC_TAB || key == KC_SHIFT_TAB ||
         key == KC_PGUP || key == KC_PGDN || key == KC_CTRL_ENTER ||
         (key >= kc_f(2) && key <= kc_f(10));
}

}  // namespace

void QuestionLine::place(int window, int row, int col, int width) {
  window_ = window, row_ = row, col_ = col, width_ = width > 1 ? width : 1;
  offset_ = 0;
  move_into_view();
}

void QuestionLine::move_into_view() {
  if (pos_ > text_.size()) pos_ = text_.size();
  if (pos_ < offset_) offset_ = pos_;
  if (pos_ >= offset_ + size_t(width_)) offset_ = pos_ - size_t(width_) + 1;
  // Scrolled no further than needed to show the end and its cursor cell.
  if (text_.size() < size_t(width_)) offset_ = 0;
}

void QuestionLine::draw(bool active) {
  if (win_current() != window_) win_select(window_);
  move_into_view();
  int attr          = win_get_attr(window_, active ? WA_HIGHLIGHT : WA_SECOND);
  std::string shown = fit(offset_ < text_.size() ? text_.substr(offset_) : "", size_t(width_));
  win_print_at_attr(row_, col_, shown.c_str(), attr);
  win_goto(row_, col_ + int(pos_ - offset_));
}

void QuestionLine::set_text(const std::string& cp437, bool replace_on_type) {
  text_            = cp437.substr(0, kMaxLength);
  pos_             = text_.size();
  offset_          = 0;
  replace_on_type_ = replace_on_type;
}

void QuestionLine::remember(const std::string& cp437) {
  if (!cp437.empty() && (history_.empty() || history_.back() != cp437)) {
    history_.push_back(cp437);
    if (history_.size() > kMaxHistory) history_.erase(history_.begin());
  }
  walk_ = history_.size();
  draft_.clear();
}

int QuestionLine::edit() {
  walk_ = history_.size();
  cursor_shape(insert_ ? 1 : -1);
  for (;;) {
    draw(true);
    int key = key_get();
    if (ends_line(key)) {
      draw(false);
      cursor_shape(2);
      return key;
    }
    bool replace     = replace_on_type_;
    replace_on_type_ = false;
    if (printable(key)) {
      if (replace) text_.clear(), pos_ = 0;
      if (insert_ || pos_ >= text_.size()) {
        if (text_.size() >= kMaxLength) {
          beep();
          continue;
        }
        text_.insert(pos_, 1, char(key));
      } else {
        text_[pos_] = char(key);
      }
      ++pos_;
      continue;
    }
    switch (key) {
      case KC_LEFT:
        if (pos_ > 0)
          --pos_;
        else
          beep();
        break;
      case KC_RIGHT:
        if (pos_ < text_.size())
          ++pos_;
        else
          beep();
        break;
      case KC_HOME: pos_ = 0; break;
      case KC_END: pos_ = text_.size(); break;
      case KC_CTRL_LEFT:
        while (pos_ > 0 && text_[pos_ - 1] == ' ') --pos_;
        while (pos_ > 0 && text_[pos_ - 1] != ' ') --pos_;
        break;
      case KC_CTRL_RIGHT:
        while (pos_ < text_.size() && text_[pos_] != ' ') ++pos_;
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        break;
      case KC_BACKSPACE:
        if (pos_ > 0)
          text_.erase(--pos_, 1);
        else
          beep();
        break;
      case KC_DEL:
        if (pos_ < text_.size())
          text_.erase(pos_, 1);
        else
          beep();
        break;
      case KC_INS:
        insert_ = !insert_;
        cursor_shape(insert_ ? 1 : -1);
        break;
      case KC_UP:
        if (walk_ == 0) {
          beep();
          break;
        }
        if (walk_ == history_.size()) {
          draft_ = text_;
          // The question just asked still stands in the line: Up brings the
          // one before it.
          if (walk_ > 1 && history_[walk_ - 1] == text_)
            --walk_;
          else if (walk_ == 1 && history_[0] == text_) {
            beep();
            break;
          }
        }
        --walk_;
        text_ = history_[walk_];
        pos_  = text_.size();
        break;
      case KC_DOWN:
        if (walk_ >= history_.size()) {
          beep();
          break;
        }
        ++walk_;
        text_ = walk_ == history_.size() ? draft_ : history_[walk_];
        pos_  = text_.size();
        break;
      default: beep(); break;
    }
  }
}

}  // namespace talkova
