#include "src/app/settings/kit/widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "src/app/settings/kit/touch.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/kit/fonts.h"
#include "src/ui/theme.h"

namespace halvoro::app::settings::kit {

namespace {

// One open row, or a marker that the widgets drawn now lie in a nested block (a frame, a grid or a
// scroll area) of a row and are placed top-down again.
struct RowState {
  bool active = false;
  bool wrap = false;
  bool first = true;
  float right = 0;
  bool labels_wrap = true;  // false in grid cells, which are as wide as their widest label
};

// What the kit keeps while one settings window is drawn: the font book, the registry path and the
// open rows. Reset by every KitFrame.
struct KitState {
  const ui::kit::FontBook* fonts = nullptr;
  std::vector<std::string> path;
  std::vector<RowState> rows;
  std::vector<Rgb> backs;                // what is drawn under the widgets now: frame fills, lists
  std::vector<std::string> marked;       // id paths of fields a configuration issue names
};

thread_local KitState state;

ImU32 col(Rgb c) { return ImGui::GetColorU32(vec4(c)); }

Rgb rgb_of(const ImVec4& v) {
  auto channel = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return Rgb{channel(v.x), channel(v.y), channel(v.z)};
}

// A style colour as drawn over `under`: its alpha blended in.
Rgb style_rgb(ImGuiCol idx, Rgb under) {
  const ImVec4 v = ImGui::GetStyleColorVec4(idx);
  const float a = std::clamp(v.w, 0.0f, 1.0f);
  return rgb_of(ImVec4(v.x * a + under.r / 255.0f * (1 - a), v.y * a + under.g / 255.0f * (1 - a),
                       v.z * a + under.b / 255.0f * (1 - a), 1));
}

// What is drawn under the widget about to be drawn.
Rgb current_back() {
  if (!state.backs.empty()) return state.backs.back();
  return rgb_of(ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
}
Rgb text_over(Rgb under) { return style_rgb(ImGuiCol_Text, under); }
Rgb frame_back(bool hovered, bool active) {
  const Rgb under = current_back();
  return style_rgb(active ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg, under);
}

struct Colors {
  std::optional<Rgb> text, back;
};

std::string join_path(std::string_view id) {
  std::string out;
  for (const auto& p : state.path) {
    out += p;
    out += '/';
  }
  out += id;
  return out;
}

bool in_row() { return !state.rows.empty() && state.rows.back().active; }
bool labels_wrap() { return state.rows.empty() || (!state.rows.back().active && state.rows.back().labels_wrap); }

// Widgets drawn inside a nested block lay out top-down, whatever row holds the block.
class NestedBlock {
 public:
  explicit NestedBlock(bool labels_wrap = true) {
    RowState block;
    block.labels_wrap = labels_wrap;
    state.rows.push_back(block);
  }
  ~NestedBlock() { state.rows.pop_back(); }
};

bool item_enabled() { return !(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled); }

// A mark ending in "/" names a scope (every field in it); any other names a field by its id.
bool is_marked(const std::string& path) {
  for (const auto& m : state.marked) {
    if (m.empty()) continue;
    const std::string_view p(path);
    if (m.back() == '/') {
      if (p.starts_with(m) || p.find("/" + m) != std::string_view::npos) return true;
    } else if (p == m || (p.size() > m.size() && p.ends_with(m) && p[p.size() - m.size() - 1] == '/')) {
      return true;
    }
  }
  return false;
}

// A ring `gap` points around the item just drawn, 2 px wide. It is clipped only by what the
// window shows, never by a grid's column: a field flush with its cell's edge keeps all four sides.
void ring_around_item(float gap, Rgb colour) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* dl = window->DrawList;
  dl->PushClipRect(window->InnerClipRect.Min, window->InnerClipRect.Max, false);
  dl->AddRect(ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap), col(colour), 0.0f, 0, 2.0f);
  dl->PopClipRect();
}

// A red outline around the item just drawn when a configuration issue names it; outside the focus
// outline when the field has the keyboard focus too.
void outline_if_marked(std::string_view id, bool focused = false) {
  if (state.marked.empty() || !is_marked(join_path(id))) return;
  ring_around_item(focused ? 5.0f : 2.0f, palette::ALERT_RED);
}

// The outline of a text field that has the keyboard focus: the palette colour that stands out
// from what lies around the field, gold wherever that reads (the dark card bodies).
constexpr double FOCUS_CONTRAST = 3.0;
Rgb focus_outline_colour(Rgb around) {
  Rgb best = palette::GOLD;
  for (Rgb c : {palette::GOLD, palette::OFF_WHITE, palette::DARK_BROWN}) {
    if (contrast_ratio(c, around) >= FOCUS_CONTRAST) return c;
    if (contrast_ratio(c, around) > contrast_ratio(best, around)) best = c;
  }
  return best;
}

// Draws the focus outline around the text field just drawn while it is being edited (a text field
// keeps its look otherwise: a tap into it must show where typing goes). Returns its colour.
std::optional<Rgb> outline_if_focused(Rgb around) {
  if (!ImGui::IsItemActive()) return std::nullopt;
  const Rgb colour = focus_outline_colour(around);
  ring_around_item(2.0f, colour);
  return colour;
}

void record(std::string_view id, std::string_view label, WidgetKind kind, std::string value, bool enabled,
            Colors colors = {}, const text::VisualText& drawn = {}, std::optional<Rgb> around = std::nullopt,
            std::optional<Rgb> outline = std::nullopt) {
  WidgetRegistry* reg = installed_registry();
  if (reg == nullptr) return;
  WidgetRecord r;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  r.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
  r.path = join_path(id);
  r.label = std::string(label);
  r.drawn = drawn.str();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  r.rect = {min.x, min.y, max.x, max.y};
  r.enabled = enabled && item_enabled();
  r.visible = ImGui::IsItemVisible();
  r.kind = kind;
  r.value = std::move(value);
  r.text_color = colors.text;
  r.back_color = colors.back;
  r.marked = !state.marked.empty() && is_marked(r.path);
  r.around = around;
  r.focus_outline = outline;
  reg->record(std::move(r));
}

ImVec2 text_size(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
}

// Draws text as written (no "##" handling, no formatting) at `pos` with the current font. Dear
// ImGui lays text out left to right only: what it is given is in visual order already.
void draw_text(ImDrawList* dl, ImVec2 pos, ImU32 color, const text::VisualText& text) {
  const std::string& s = text.str();
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), pos, color, s.data(), s.data() + s.size());
}

// A label's text in visual order, broken into rows of at most `wrap_width` in reading order first
// (as Dear ImGui would break it, at spaces), so that the rows of a right-to-left paragraph read
// top-down. The rows are joined by line breaks; without a width each line stays one row.
text::VisualText shown_rows(std::string_view text, std::optional<float> wrap_width) {
  if (!wrap_width || !text::has_hebrew(text)) return text::visual(text);
  ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font->FontSize;
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    const char* p = text.data() + start;
    const char* end = text.data() + line_end;
    if (p == end) rows.emplace_back(start, start);
    while (p < end) {
      const char* cut = font->CalcWordWrapPositionA(scale, p, end, *wrap_width);
      if (cut <= p) {  // one character wider than the row still takes a row
        std::size_t next = static_cast<std::size_t>(p - text.data());
        (void)unicode::next_code_point(text, next);
        cut = text.data() + next;
      }
      rows.emplace_back(static_cast<std::size_t>(p - text.data()), static_cast<std::size_t>(cut - text.data()));
      p = cut;
      while (p < end && (*p == ' ' || *p == '\t')) ++p;  // dropped at the break
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return text::visual_rows(text, rows);
}

std::string hidden_label(std::string_view id) { return "###" + std::string(id); }

// Owner text in fields. Dear ImGui edits and draws a field's text in the order it is stored. A
// field that is not being edited hides that drawing and the kit draws the text through
// `text::visual` in its place, as a label would; while it is edited the stored order stays (the
// keys move through it as stored) and a line under the field shows it as the board will read it.
// Texts without Hebrew are left to Dear ImGui.

bool reorders(std::string_view text) { return text::has_hebrew(text); }

// Whether the field drawn next with `imgui_label` hides its own text this frame: decided before
// it draws, from whether it was being edited.
bool hides_stored_text(const std::string& imgui_label, std::string_view text, bool password = false) {
  return !password && reorders(text) && GImGui->ActiveId != ImGui::GetID(imgui_label.c_str());
}

class HiddenText {
 public:
  explicit HiddenText(bool hide) : hide_(hide) {
    if (hide_) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
  }
  ~HiddenText() {
    if (hide_) ImGui::PopStyleColor();
  }
  HiddenText(const HiddenText&) = delete;
  HiddenText& operator=(const HiddenText&) = delete;

 private:
  bool hide_;
};

// The paragraph of `line` runs right to left.
bool right_to_left(std::string_view line) {
  return text::bidi_paragraph(unicode::decode_utf8(line)).paragraph_level % 2 == 1;
}

// Draws the lines of `shown` (in the order to draw) from `origin`, one per row, within `clip`;
// `stored` is the same text as stored, line for line. A row wider than the field shows its reading
// start: the right end of a right-to-left row.
void draw_field_rows(ImDrawList* dl, ImVec2 origin, float inner_width, const ImRect& clip, std::string_view stored,
                     const std::string& shown) {
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const float line_height = ImGui::GetFontSize();
  dl->PushClipRect(clip.Min, clip.Max, true);
  std::size_t start = 0, stored_start = 0;
  for (float y = origin.y;; y += line_height) {
    const std::size_t end = std::min(shown.find('\n', start), shown.size());
    const std::size_t stored_end = std::min(stored.find('\n', stored_start), stored.size());
    const char* b = shown.data() + start;
    const char* e = shown.data() + end;
    const float width = ImGui::CalcTextSize(b, e, false).x;
    float x = origin.x;
    if (width > inner_width && right_to_left(stored.substr(stored_start, stored_end - stored_start)))
      x = origin.x + inner_width - width;
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, y), colour, b, e);
    if (end >= shown.size()) break;
    start = end + 1;
    stored_start = std::min(stored_end + 1, stored.size());
  }
  dl->PopClipRect();
}

// The line under the field just drawn, while it is edited, that shows its text in reading order:
// above the field where the window has no room below it. Drawn over the page, so the layout does
// not move while typing.
void reading_order_line(std::string_view id, std::string_view text) {
  using namespace palette;
  const ImGuiStyle& style = ImGui::GetStyle();
  const text::VisualText shown = text::visual(text);
  const ImVec2 field_min = ImGui::GetItemRectMin(), field_max = ImGui::GetItemRectMax();
  const ImVec2 size = text_size(shown.str());
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = std::min(std::max(field_max.x - field_min.x, size.x + 2 * style.FramePadding.x), display.x);
  const float height = size.y + 2 * style.FramePadding.y;
  constexpr float GAP = 6;  // clear of the focus outline
  ImVec2 min(std::clamp(field_min.x, 0.0f, std::max(0.0f, display.x - width)), field_max.y + GAP);
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float bottom = std::min(window->InnerClipRect.Max.y, display.y);
  if (min.y + height > bottom && field_min.y - GAP - height >= 0) min.y = field_min.y - GAP - height;
  const ImVec2 max(min.x + width, min.y + height);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->PushTextureID(ImGui::GetFont()->ContainerAtlas->TexID);
  dl->AddRectFilled(min, max, col(DARK_BROWN));
  dl->AddRect(min, max, col(GOLD), 0.0f, 0, 1.0f);
  dl->PushClipRect(min, max, true);
  draw_text(dl, ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y), col(OFF_WHITE), shown);
  dl->PopClipRect();
  dl->PopTextureID();
  if (WidgetRegistry* reg = installed_registry()) {
    WidgetRecord r;
    r.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
    r.path = join_path(std::string(id) + "/reading_order");
    r.label = std::string(text);
    r.drawn = shown.str();
    r.rect = {min.x, min.y, max.x, max.y};
    r.kind = WidgetKind::label;
    r.value = std::string(text);
    r.text_color = OFF_WHITE;
    r.back_color = DARK_BROWN;
    reg->record(std::move(r));
  }
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Frame of the kit, style, fonts and id scopes

KitFrame::KitFrame(const ui::kit::FontBook* fonts) : previous_(state.fonts) {
  state.fonts = fonts;
  state.path.clear();
  state.rows.clear();
  state.backs.clear();
}
KitFrame::~KitFrame() {
  state.fonts = previous_;
  state.rows.clear();
  state.backs.clear();
}

BackColor::BackColor(Rgb color) { state.backs.push_back(color); }
BackColor::~BackColor() {
  if (!state.backs.empty()) state.backs.pop_back();
}

MarkedFields::MarkedFields(std::vector<std::string> paths) : previous_(std::move(state.marked)) {
  state.marked = std::move(paths);
}
MarkedFields::~MarkedFields() { state.marked = std::move(previous_); }

namespace {
constexpr int STYLE_COLORS = 19;
constexpr int STYLE_VARS = 8;
}  // namespace

SettingsStyle::SettingsStyle() {
  using namespace palette;
  // The window's own fill (pushed by its owner before it began) lies under what is drawn directly on it.
  state.backs.push_back(rgb_of(ImGui::GetStyleColorVec4(ImGuiCol_WindowBg)));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(OFF_WHITE));
  // Hints of empty fields: rule grey made lighter, so they read on a field under the pointer too.
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec4(Rgb{184, 183, 176}));
  ImGui::PushStyleColor(ImGuiCol_Button, vec4(LIGHT_GREY));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec4(TAN));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec4(GOLD));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, vec4(MUTED_BROWN));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, vec4(MUTED_BROWN));
  ImGui::PushStyleColor(ImGuiCol_Border, vec4(RULE_GREY));
  ImGui::PushStyleColor(ImGuiCol_CheckMark, vec4(DARK_BROWN));
  ImGui::PushStyleColor(ImGuiCol_SliderGrab, vec4(GOLD));
  ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, vec4(TAN));
  ImGui::PushStyleColor(ImGuiCol_Header, vec4(DARK_BROWN));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, vec4(MUTED_BROWN));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, vec4(GOLD, 0.6f));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, vec4(DARK_BROWN));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Separator, vec4(RULE_GREY));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
}

SettingsStyle::~SettingsStyle() {
  if (!state.backs.empty()) state.backs.pop_back();
  ImGui::PopStyleVar(STYLE_VARS);
  ImGui::PopStyleColor(STYLE_COLORS);
}

FontScope::FontScope(float size, bool strong) {
  if (state.fonts == nullptr || (size <= 0 && !strong)) return;
  if (size <= 0) size = ImGui::GetFontSize();
  const auto family = strong ? ui::bold_family() : ui::kit::FontFamily::proportional();
  const auto resolved = state.fonts->resolve(ui::kit::FontId{size, family});
  ImFont* font = resolved.font;
  if (font == nullptr || font->FontSize <= 0) return;
  // PushFont takes its size from the font's own size and scale: scale the baked rung to the size
  // for the push only; drawing and measuring then use the current font size.
  const float saved = font->Scale;
  font->Scale = size / font->FontSize;
  ImGui::PushFont(font);
  font->Scale = saved;
  pushed_ = true;
}
FontScope::~FontScope() {
  if (pushed_) ImGui::PopFont();
}

IdScope::IdScope(std::string_view name) {
  ImGui::PushID(name.data(), name.data() + name.size());
  state.path.emplace_back(name);
}
IdScope::IdScope(std::string_view name, std::size_t index) {
  std::string segment = std::string(name) + "/" + std::to_string(index);
  ImGui::PushID(segment.c_str());
  state.path.push_back(std::move(segment));
}
IdScope::~IdScope() {
  ImGui::PopID();
  if (!state.path.empty()) state.path.pop_back();
}

TextColor::TextColor(Rgb color) { ImGui::PushStyleColor(ImGuiCol_Text, vec4(color)); }
TextColor::~TextColor() { ImGui::PopStyleColor(); }

// ------------------------------------------------------------------------------------------------
// [SECTION] Layout

void vertical_space(float points) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorPos.y += points;
  w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y);
}

float available_width() { return std::max(0.0f, ImGui::GetContentRegionAvail().x); }

void min_width(float width) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, w->DC.CursorPos.x + std::max(0.0f, width));
}

void place_next(ImVec2 size) {
  if (!in_row()) return;
  RowState& r = state.rows.back();
  if (r.first) {
    r.first = false;
    return;
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  if (r.wrap && ImGui::GetItemRectMax().x + spacing + size.x > r.right) return;  // next line
  ImGui::SameLine();
}

namespace {
void row_impl(bool wrap, const std::function<void()>& body) {
  // The row's items are placed as one item of the enclosing layout.
  place_next(ImVec2(0, 0));
  const float right = ImGui::GetCursorScreenPos().x + available_width();
  ImGui::BeginGroup();
  state.rows.push_back(RowState{true, wrap, true, right});
  body();
  state.rows.pop_back();
  ImGui::EndGroup();
}
}  // namespace

void row(const std::function<void()>& body) { row_impl(false, body); }
void wrap_row(const std::function<void()>& body) { row_impl(true, body); }

void separator() {
  if (!in_row()) {
    ImGui::Separator();
    return;
  }
  constexpr float SIDE = 6;
  place_next(ImVec2(2 * SIDE + 1, ImGui::GetTextLineHeight()));
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float height = std::max({w->DC.CurrLineSize.y, w->DC.PrevLineSize.y, ImGui::GetTextLineHeight()});
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(2 * SIDE + 1, height));
  w->DrawList->AddLine(ImVec2(p.x + SIDE + 0.5f, p.y), ImVec2(p.x + SIDE + 0.5f, p.y + height),
                       ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

void frame(const FrameStyle& s, const std::function<void()>& body) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* dl = window->DrawList;
  const float bw = s.border ? std::max(0.0f, s.border_width) : 0.0f;

  vertical_space(s.outer.top);
  place_next(ImVec2(0, 0));
  ImGui::BeginGroup();
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 box_min(p0.x + s.outer.left, p0.y);
  const float right_limit = window->WorkRect.Max.x - s.outer.right;

  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);

  // The body's region: inside the border and the inner margin.
  const float saved_work = window->WorkRect.Max.x;
  const float saved_content = window->ContentRegionRect.Max.x;
  const float inner_right = std::max(box_min.x + bw + s.inner.left, right_limit - bw - s.inner.right);
  window->WorkRect.Max.x = std::min(saved_work, inner_right);
  window->ContentRegionRect.Max.x = std::min(saved_content, inner_right);

  ImGui::SetCursorScreenPos(ImVec2(box_min.x + bw + s.inner.left, box_min.y + bw + s.inner.top));
  ImGui::BeginGroup();
  {
    NestedBlock nested;
    if (s.fill) state.backs.push_back(*s.fill);
    body();
    if (s.fill) state.backs.pop_back();
  }
  ImGui::EndGroup();
  window->WorkRect.Max.x = saved_work;
  window->ContentRegionRect.Max.x = saved_content;

  const ImVec2 content_max = ImGui::GetItemRectMax();
  const ImVec2 box_max(content_max.x + s.inner.right + bw, content_max.y + s.inner.bottom + bw);

  splitter.SetCurrentChannel(dl, 0);
  if (s.fill) dl->AddRectFilled(box_min, box_max, col(*s.fill));
  if (s.border && bw > 0) dl->AddRect(box_min, box_max, col(*s.border), 0.0f, 0, bw);
  splitter.Merge(dl);

  // The group spans the box and its side margins.
  ImGui::SetCursorScreenPos(p0);
  ImGui::Dummy(ImVec2(box_max.x - p0.x + s.outer.right, box_max.y - p0.y));
  ImGui::EndGroup();
  vertical_space(s.outer.bottom);
}

void grid(std::string_view id, int columns, ImVec2 spacing, const std::function<void()>& body) {
  place_next(ImVec2(0, 0));
  const std::string table_id(id);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing.x / 2, spacing.y / 2));
  const bool open = ImGui::BeginTable(table_id.c_str(), std::max(1, columns), ImGuiTableFlags_SizingFixedFit);
  ImGui::PopStyleVar();
  if (!open) return;
  {
    NestedBlock nested(false);
    body();
  }
  ImGui::EndTable();
}

void next_cell() { ImGui::TableNextColumn(); }

void scroll_area(std::string_view id, const ScrollOptions& o, const std::function<void()>& body) {
  const std::string child_id(id);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID content_key = ImGui::GetID((child_id + "#content_height").c_str());
  const float max_h = std::max(1.0f, o.max_height);
  float height = max_h;
  if (o.shrink_to_content) {
    const float content = storage->GetFloat(content_key, -1.0f);
    if (content >= 0) height = std::clamp(content, 1.0f, max_h);
  }
  place_next(ImVec2(o.width.value_or(0), height));
  const float width = o.width.value_or(std::max(1.0f, available_width()));
  // Dragging scrolls it as every scrollable area of the settings windows (touch.h).
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove;
  if (o.to_top) ImGui::SetNextWindowScroll(ImVec2(0, 0));
  ImGui::BeginChild(child_id.c_str(), ImVec2(width, height), false, flags);
  state.path.push_back(child_id);  // the child window scopes ImGui's ids already
  {
    NestedBlock nested;
    body();
  }
  state.path.pop_back();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float content_height = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
  ImGui::EndChild();
  storage->SetFloat(content_key, content_height);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Labels and tooltips

void label(std::string_view text, const TextOptions& o) {
  FontScope font(o.size, o.strong);
  std::optional<Rgb> color = o.color;
  if (!color && o.strong) color = palette::EMPHASIS;
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, vec4(*color));
  const bool row = in_row();
  const ImVec2 size = text_size(text);
  place_next(size);
  if (row) {
    // Centred on the row's line, as far as it is tall so far (buttons before the label).
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->DC.CurrLineSize.y > size.y)
      w->DC.CurrLineTextBaseOffset = std::max(w->DC.CurrLineTextBaseOffset, IM_FLOOR((w->DC.CurrLineSize.y - size.y) / 2));
  }
  const bool wrap = o.wrap && labels_wrap();
  const text::VisualText shown =
      shown_rows(text, wrap ? std::optional(ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), 0.0f)) : std::nullopt);
  if (wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.str().data(), shown.str().data() + shown.str().size());
  if (wrap) ImGui::PopTextWrapPos();
  const Rgb under = current_back();
  const Colors drawn{text_over(under), under};
  if (color) ImGui::PopStyleColor();
  record(text, text, WidgetKind::label, std::string(text), true, drawn, shown);
}

void strong_label(std::string_view text, std::optional<Rgb> color) {
  label(text, TextOptions{.color = color, .strong = true});
}

void colored_label(Rgb color, std::string_view text) { label(text, TextOptions{.color = color}); }

void tooltip(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  const float width = ImGui::GetFontSize() * 35.0f;
  ImGui::PushTextWrapPos(width);
  const text::VisualText shown = shown_rows(text, width);
  ImGui::TextUnformatted(shown.str().data(), shown.str().data() + shown.str().size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Buttons

bool button(std::string_view text, const ButtonStyle& s, const ButtonOptions& o) {
  FontScope font(s.font_size, s.strong);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 face = text_size(text);
  const ImVec2 size(std::max(face.x + 2 * style.FramePadding.x, s.min_size.x),
                    std::max(face.y + 2 * style.FramePadding.y, s.min_size.y));
  place_next(size);
  const std::string id = o.id.empty() ? std::string(text) : o.id;
  ImGui::BeginDisabled(!o.enabled);
  const bool clicked = ImGui::InvisibleButton(hidden_label(id).c_str(), size);
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  using namespace palette;
  const Rgb fill = s.fill ? *s.fill : held ? GOLD : hovered ? TAN : LIGHT_GREY;
  const Rgb border = s.border ? *s.border : (held || hovered) ? DARK_BROWN : DARK_EDGE;
  dl->AddRectFilled(min, max, col(fill));
  if (s.border_width > 0) dl->AddRect(min, max, col(border), 0.0f, 0, s.border_width);
  const float x = s.align_left ? min.x + style.FramePadding.x : min.x + (size.x - face.x) / 2;
  const ImVec2 text_pos(x, min.y + (size.y - face.y) / 2);
  dl->PushClipRect(min, max, true);
  const text::VisualText shown = text::visual(text);
  draw_text(dl, text_pos, col(s.text.value_or(DARK_BROWN)), shown);
  dl->PopClipRect();
  const bool enabled = item_enabled();
  ImGui::EndDisabled();
  record(id, text, o.kind, "", enabled, Colors{s.text.value_or(DARK_BROWN), fill}, shown);
  return clicked && o.enabled;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Fields

bool check_box(std::string_view text, bool& value, std::string_view id) {
  const std::string key(id.empty() ? text : id);
  const std::string imgui_label = text::visual(text).str() + hidden_label(key);
  place_next(ImVec2(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_size(text).x,
                    ImGui::GetFrameHeight()));
  // The box itself is a plain widget: light grey, tan, gold, with a dark brown check mark.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, vec4(palette::LIGHT_GREY));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, vec4(palette::TAN));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, vec4(palette::GOLD));
  ImGui::PushStyleColor(ImGuiCol_Border, vec4(palette::DARK_EDGE));
  const bool changed = ImGui::Checkbox(imgui_label.c_str(), &value);
  ImGui::PopStyleColor(4);
  const Rgb under = current_back();
  record(key, text, WidgetKind::check_box, value ? "true" : "false", true, Colors{text_over(under), under},
         text::visual(text));
  return changed;
}

bool text_field(std::string_view id, std::string& text, const TextFieldOptions& o) {
  place_next(ImVec2(o.width.value_or(100), ImGui::GetFrameHeight()));
  ImGui::SetNextItemWidth(o.width.value_or(std::max(1.0f, available_width())));
  const std::string imgui_label = "##" + std::string(id);
  // The owner's text is edited in the order it is stored; the hint is only shown.
  const std::string hint = text::visual(o.hint).str();
  ImGuiInputTextFlags flags = o.password ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None;
  const bool hidden = hides_stored_text(imgui_label, text, o.password);
  bool changed = false;
  {
    HiddenText hide(hidden);
    changed = ImGui::InputTextWithHint(imgui_label.c_str(), hint.c_str(), &text, flags);
  }
  const bool editing = ImGui::IsItemActive();
  if (editing) accept_horizontal_drag(GImGui->ActiveId);  // selects text
  text::VisualText drawn = text.empty() || o.password ? text::visual(o.hint) : text::visual(text);
  if (hidden) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Taken for editing this frame: its stored order, as Dear ImGui draws it from the next frame on.
    const std::string& rows = editing ? text : drawn.str();
    draw_field_rows(ImGui::GetWindowDrawList(), ImVec2(min.x + pad.x, min.y + pad.y), max.x - min.x - 2 * pad.x,
                    ImRect(min, max), text, rows);
  }
  const Rgb around = current_back();
  const auto outline = outline_if_focused(around);
  outline_if_marked(id, outline.has_value());
  if (editing && !o.password && reorders(text)) reading_order_line(id, text);
  const Rgb back = frame_back(ImGui::IsItemHovered(), editing);
  const Rgb fg = style_rgb(text.empty() && !hint.empty() ? ImGuiCol_TextDisabled : ImGuiCol_Text, back);
  record(id, o.hint, WidgetKind::text_field, o.password ? std::string() : text, true, Colors{fg, back},
         editing ? text::visual(o.hint) : drawn, around, outline);
  return changed;
}

bool optional_text_field(std::string_view id, std::optional<std::string>& text, const TextFieldOptions& o) {
  std::string buffer = text.value_or("");
  const bool changed = text_field(id, buffer, o);
  if (changed) {
    if (buffer.empty())
      text.reset();
    else
      text = std::move(buffer);
  }
  return changed;
}

bool multiline_text(std::string_view id, std::string& text, const MultilineOptions& o) {
  place_next(ImVec2(o.width.value_or(100), o.height));
  const float width = o.width.value_or(std::max(1.0f, available_width()));
  const std::string imgui_label = "##" + std::string(id);
  const bool hidden = hides_stored_text(imgui_label, text);
  bool changed = false;
  {
    HiddenText hide(hidden);
    changed = ImGui::InputTextMultiline(imgui_label.c_str(), &text, ImVec2(width, o.height));
  }
  const bool editing = ImGui::IsItemActive();
  if (editing) accept_horizontal_drag(GImGui->ActiveId);  // selects text
  const text::VisualText drawn = text::visual(text.empty() ? o.hint : text);
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  if (hidden && !parent->DC.ChildWindows.empty()) {
    // The field is a child window of its own, which keeps its scroll; its text starts at the
    // child's content start plus the frame padding.
    ImGuiWindow* field = parent->DC.ChildWindows.back();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 origin(field->DC.CursorStartPos.x + pad.x, field->DC.CursorStartPos.y + pad.y);
    const float inner = field->InnerRect.GetWidth() - 2 * pad.x;
    draw_field_rows(field->DrawList, origin, inner, field->InnerClipRect, text, editing ? text : drawn.str());
  }
  if (text.empty() && !ImGui::IsItemActive() && !o.hint.empty()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    dl->PushClipRect(min, max, true);
    draw_text(dl, ImVec2(min.x + ImGui::GetStyle().FramePadding.x, min.y + ImGui::GetStyle().FramePadding.y),
              ImGui::GetColorU32(ImGuiCol_TextDisabled), text::visual(o.hint));
    dl->PopClipRect();
  }
  const Rgb around = current_back();
  const auto outline = outline_if_focused(around);
  outline_if_marked(id, outline.has_value());
  if (editing && reorders(text)) reading_order_line(id, text);
  const Rgb back = frame_back(ImGui::IsItemHovered(), editing);
  const bool hint_shown = text.empty() && !editing && !o.hint.empty();
  record(id, o.hint, WidgetKind::multiline, text, true,
         Colors{style_rgb(hint_shown ? ImGuiCol_TextDisabled : ImGuiCol_Text, back), back},
         editing ? text::visual(o.hint) : drawn, around, outline);
  return changed;
}

bool combo(std::string_view id, std::size_t& selected, std::span<const std::string_view> options,
           std::optional<float> width) {
  return combo(id, selected, options, ComboOptions{.width = width});
}

bool combo(std::string_view id, std::size_t& selected, std::span<const std::string_view> options,
           const ComboOptions& o) {
  using namespace palette;
  const ImGuiStyle& style = ImGui::GetStyle();
  float widest = 0;
  for (auto option : options) widest = std::max(widest, text_size(option).x);
  if (o.face) widest = std::max(widest, text_size(*o.face).x);
  const float face_width =
      o.width.value_or(std::max(120.0f, widest + 2 * style.FramePadding.x + ImGui::GetFrameHeight()));
  place_next(ImVec2(face_width, ImGui::GetFrameHeight()));
  const ImVec2 face_min = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string_view face =
      o.face ? *o.face : selected < options.size() ? options[selected] : std::string_view();
  // The face keeps the text colour of its scope (dark on the light faces of dark-text scopes).
  const ImU32 face_text = ImGui::GetColorU32(ImGuiCol_Text);

  // The open list is one look everywhere, whatever scope the face is drawn in: off-white options on
  // dark brown, the one under the pointer on dark edge, the current one on muted brown with a gold
  // bar at its left.
  constexpr Rgb CURRENT_FILL = MUTED_BROWN;
  constexpr float CURRENT_BAR_WIDTH = 4;
  constexpr Rgb HOVER_FILL = DARK_EDGE;
  ImGui::PushStyleColor(ImGuiCol_Button, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec4(MUTED_BROWN));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(OFF_WHITE));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, vec4(DARK_BROWN));
  ImGui::PushStyleColor(ImGuiCol_Header, vec4(CURRENT_FILL));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, vec4(HOVER_FILL));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, vec4(HOVER_FILL));
  constexpr int LIST_COLORS = 7;
  ImGui::SetNextItemWidth(face_width);
  const std::string imgui_label = "##" + std::string(id);
  bool changed = false;
  // Tall enough for every list of the settings pages (twelve hours, fifteen sections' enums) to
  // show whole, the current option included.
  const bool open = ImGui::BeginCombo(imgui_label.c_str(), nullptr, ImGuiComboFlags_HeightLarge);
  const bool face_hovered = !open && ImGui::IsItemHovered();
  const ImVec2 face_max(face_min.x + face_width - ImGui::GetFrameHeight(), face_min.y + ImGui::GetFrameHeight());
  dl->PushClipRect(face_min, face_max, true);
  draw_text(dl, ImVec2(face_min.x + style.FramePadding.x, face_min.y + style.FramePadding.y), face_text,
            text::visual(face));
  dl->PopClipRect();
  if (open) {
    BackColor list(DARK_BROWN);
    for (std::size_t i = 0; i < options.size(); ++i) {
      const std::string option_id = "###option" + std::to_string(i);
      const ImVec2 size = text_size(options[i]);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const bool current = o.mark_current && i == selected;
      if (ImGui::Selectable(option_id.c_str(), current, ImGuiSelectableFlags_None,
                            ImVec2(std::max(size.x + CURRENT_BAR_WIDTH + 4, face_width - 2 * style.WindowPadding.x),
                                   size.y))) {
        changed = selected != i;
        selected = i;
      }
      const bool hovered = ImGui::IsItemHovered();
      ImDrawList* list_dl = ImGui::GetWindowDrawList();
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      // The bar starts at the list's content edge, inside what the list shows (the row's hit box
      // reaches into the list's margin, which is clipped away).
      if (current) list_dl->AddRectFilled(ImVec2(at.x, min.y), ImVec2(at.x + CURRENT_BAR_WIDTH, max.y), col(GOLD));
      const text::VisualText shown = text::visual(options[i]);
      draw_text(list_dl, ImVec2(at.x + CURRENT_BAR_WIDTH + 4, at.y), col(OFF_WHITE), shown);
      if (WidgetRegistry* reg = installed_registry()) {
        WidgetRecord r;
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        r.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
        r.path = join_path(std::string(id) + "/option/" + std::to_string(i));
        r.label = std::string(options[i]);
        r.drawn = shown.str();
        r.rect = {min.x, min.y, max.x, max.y};
        r.visible = ImGui::IsItemVisible();
        r.kind = WidgetKind::option;
        r.value = std::string(options[i]);
        r.text_color = OFF_WHITE;
        r.back_color = hovered ? HOVER_FILL : current ? CURRENT_FILL : DARK_BROWN;
        r.selected = current;
        reg->record(std::move(r));
      }
    }
    ImGui::EndCombo();
  }
  // Popped only now: an open list is a window begun with these colours pushed.
  ImGui::PopStyleColor(LIST_COLORS);
  // The registry sees the closed face.
  if (WidgetRegistry* reg = installed_registry()) {
    WidgetRecord r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    r.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
    r.path = join_path(id);
    r.label = std::string(face);
    r.drawn = text::visual(face).str();
    r.rect = {face_min.x, face_min.y, face_min.x + face_width, face_min.y + ImGui::GetFrameHeight()};
    r.enabled = item_enabled();
    r.visible = ImGui::IsRectVisible(face_min, ImVec2(face_min.x + face_width, face_max.y));
    r.kind = WidgetKind::combo;
    r.value = std::string(face);
    r.back_color = frame_back(face_hovered || open, false);
    r.text_color = [&] {
      const ImVec4 v = ImGui::ColorConvertU32ToFloat4(face_text);
      const Rgb under = *r.back_color;
      const float a = v.w;
      return rgb_of(ImVec4(v.x * a + under.r / 255.0f * (1 - a), v.y * a + under.g / 255.0f * (1 - a),
                           v.z * a + under.b / 255.0f * (1 - a), 1));
    }();
    reg->record(std::move(r));
  }
  return changed;
}

bool any_marked(std::span<const std::string_view> starts) {
  for (const auto& m : state.marked)
    for (auto start : starts)
      if (!start.empty() && std::string_view(m).starts_with(start)) return true;
  return false;
}

bool collapsing_section(std::string_view title, bool default_open, bool open_now) {
  // The identity stays the title as written, whatever order it is drawn in.
  const std::string imgui_label = text::has_hebrew(title) ? text::visual(title).str() + "##" + std::string(title)
                                                          : std::string(title);
  if (open_now) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
  place_next(ImVec2(available_width(), ImGui::GetFrameHeight()));
  const ImGuiTreeNodeFlags flags = default_open ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_None;
  const ImGuiID key = ImGui::GetID(imgui_label.c_str());
  const bool was_open = ImGui::TreeNodeBehaviorIsOpen(key, flags | ImGuiTreeNodeFlags_NoTreePushOnOpen);
  bool open = ImGui::CollapsingHeader(imgui_label.c_str(), flags);
  // Dear ImGui opens a header on the press itself when it lands on the arrow: a finger's press
  // decides only once it ends as a tap, so a flick that starts there opens nothing.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (open != was_open && touch_defers(key)) {
    open = was_open;
    storage->SetInt(key, open ? 1 : 0);
  } else if (open == was_open && touch_tapped(key)) {
    open = !open;
    storage->SetInt(key, open ? 1 : 0);
  }
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  const Rgb back = style_rgb(held ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header,
                             current_back());
  record(title, title, WidgetKind::collapsing, open ? "open" : "closed", true, Colors{text_over(back), back},
         text::visual(title));
  return open;
}

namespace detail {

bool number_field(std::string_view id, ImGuiDataType type, void* value, const void* lo, const void* hi, bool integer,
                  bool slider, const NumberOptions& o, WidgetKind kind) {
  const float width = o.width.value_or(110);
  place_next(ImVec2(width, ImGui::GetFrameHeight()));
  std::string number_format =
      !o.format.empty() ? std::string(o.format)
      : integer         ? std::string(ImGui::DataTypeGetInfo(type)->PrintFmt)
                        : "%." + std::to_string(std::clamp(o.decimals, 0, 9)) + "f";
  std::string format = number_format;
  for (char c : o.suffix) {
    format += c;
    if (c == '%') format += '%';
  }
  ImGui::SetNextItemWidth(width);
  const std::string imgui_label = "##" + std::string(id);
  const ImGuiID item_id = ImGui::GetID(imgui_label.c_str());
  // The field works on a copy; the draft takes it only once the press is a horizontal drag or a
  // tap (a vertical swipe over the field scrolls the page instead).
  const std::size_t size = ImGui::DataTypeGetInfo(type)->Size;
  alignas(16) unsigned char shown[16];
  std::memcpy(shown, value, size);
  load_held_value(item_id, shown, size);
  if (slider) {
    ImGui::SliderScalar(imgui_label.c_str(), type, shown, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
  } else {
    const float speed = o.speed.value_or(integer ? 0.25f : 0.1f);
    ImGui::DragScalar(imgui_label.c_str(), type, shown, speed, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
  }
  if (ImGui::IsItemActive()) accept_horizontal_drag(item_id);
  bool changed = false;
  if (!keep_held_value(item_id, shown, size)) {
    changed = std::memcmp(shown, value, size) != 0;
    std::memcpy(value, shown, size);
  }
  outline_if_marked(id);
  char text[64];
  ImGui::DataTypeFormatString(text, sizeof(text), type, shown, number_format.c_str());
  const Rgb back = frame_back(ImGui::IsItemHovered(), ImGui::IsItemActive());
  record(id, "", kind, text, true, Colors{text_over(back), back});
  return changed;
}

}  // namespace detail

void record_last_item(std::string_view id, std::string_view label, WidgetKind kind, std::string value) {
  Colors colors;
  if (kind == WidgetKind::drag || kind == WidgetKind::text_field) {
    outline_if_marked(id);
    colors.back = frame_back(ImGui::IsItemHovered(), ImGui::IsItemActive());
    colors.text = text_over(*colors.back);
  } else if (kind == WidgetKind::label) {
    colors.back = current_back();
    colors.text = text_over(*colors.back);
  }
  record(id, label, kind, std::move(value), true, colors);
}

}  // namespace halvoro::app::settings::kit
