// The wizard window's layout and the abstract window's operations on raw Win32. Positions and
// sizes are the layout's, in pixels, never scaled. Controls without a window of their own are
// drawn by their parent: Mess and GaugeST by the form (through an off-screen buffer once double
// buffering is on), Label1, Bevel1 and Image1 by their panels.
#include "ui/win32/wizard_window.h"

#include "core/cp1251.h"
#include "host/win32/messages.h"
#include "host/win32/text.h"
#include "ui/captions.h"
#include "ui/gauge_math.h"
#include "ui/win32/art.h"
#include "ui/win32/fonts.h"
#include "ui/win32/message_box.h"
#include "ui/win32/painted_button.h"
#include "ui/win32/widgets.h"

namespace ui::win32 {
namespace {

namespace hw = host::win32;
using layout::Id;

constexpr wchar_t kAppClass[] = L"installApplication";
constexpr wchar_t kFormClass[] = L"installFormMain";
constexpr wchar_t kPanelClass[] = L"installPanel";
// Control identifiers: 100 + the layout id, clear of IDOK and IDCANCEL.
constexpr int kIdBase = 100;
// Single fixed frame with the system menu and the minimise box; no maximise, no resizing.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The taskbar shows a button for each visible top-level window that has no owner, captioned
// with its title: the form, owned, has none; this window of no size, titled with the application
// title, has it.
constexpr DWORD kAppStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void RegisterClasses(HINSTANCE module, WNDPROC app_proc, WNDPROC form_proc, WNDPROC panel_proc) {
  WNDCLASSEXW app{};
  app.cbSize = sizeof app;
  app.lpfnWndProc = app_proc;
  app.hInstance = module;
  app.hIcon = AppIcon(32);
  app.hIconSm = AppIcon(16);
  app.lpszClassName = kAppClass;
  ::RegisterClassExW(&app);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = form_proc;
  form.hInstance = module;
  form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  form.hIcon = AppIcon(32);
  form.hIconSm = AppIcon(16);
  form.lpszClassName = kFormClass;
  ::RegisterClassExW(&form);  // a second window in the same process finds it registered
  WNDCLASSEXW panel{};
  panel.cbSize = sizeof panel;
  panel.lpfnWndProc = panel_proc;
  panel.hInstance = module;
  panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  panel.lpszClassName = kPanelClass;
  ::RegisterClassExW(&panel);
}

RECT Win(const layout::Rect& r) {
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// A memory device context, deleted by the owner.
class MemoryDC {
 public:
  explicit MemoryDC(HDC like) : dc_(::CreateCompatibleDC(like)) {}
  ~MemoryDC() {
    if (dc_ != nullptr) ::DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

WizardWindow::WizardWindow(const std::string& app_title)
    : font_window_(MakeFont(layout::Request(layout::Font::kWindow))),
      font_next_(MakeFont(layout::Request(layout::Font::kNext))),
      font_mess_(MakeFont(layout::Request(layout::Font::kMess))),
      panel_brush_(::CreateSolidBrush(Ref(layout::kPanelColour))),
      side_picture_(SidePicture()) {
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  RegisterClasses(module, &AppProc, &FormProc, &PanelProc);
  // Far off the screen as well as of no size: nothing of it can show on any screen (Wine, for
  // one, would map a window of no size as a one-pixel one).
  app_ = ::CreateWindowExW(0, kAppClass, Wide(app_title).c_str(), kAppStyle, -32000, -32000, 0, 0,
                           nullptr, nullptr, module, this);
  if (app_ == nullptr) return;
  RECT frame{0, 0, layout::kClientWidth, layout::kClientHeight};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  ::CreateWindowExW(0, kFormClass, Wide(captions::kWindow.view()).c_str(), kFormStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                    frame.bottom - frame.top, app_, nullptr, module, this);
  if (form_ == nullptr) return;  // set by WM_NCCREATE
  for (const layout::Control& c : layout::kControls)
    if (layout::Windowed(c.kind)) windows_[static_cast<int>(c.id)] = Make(c.id);
  FormMainButtons = {At(Id::kNext), At(Id::kCancel)};
}

WizardWindow::~WizardWindow() {
  FormMainButtons = {};
  if (form_ != nullptr) ::DestroyWindow(form_);
  if (app_ != nullptr) ::DestroyWindow(app_);
}

HWND WizardWindow::Make(Id id) {
  const layout::Control& c = layout::Get(id);
  const HWND parent = c.parent == Id::kForm ? form_ : At(c.parent);
  const DWORD visible = c.visible ? WS_VISIBLE : 0;
  const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBase + static_cast<int>(id)));
  const std::wstring caption = Wide(c.caption);
  const wchar_t* window_class = L"BUTTON";
  DWORD style = WS_CHILD | visible, ex_style = 0;
  switch (c.kind) {
    case layout::Kind::kPanel:
      window_class = kPanelClass;
      style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
      break;
    case layout::Kind::kEdit:
      window_class = L"EDIT";
      style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
      ex_style = WS_EX_CLIENTEDGE;  // the sunken border
      break;
    case layout::Kind::kCheck:
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    case layout::Kind::kButton:
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    default:
      return nullptr;  // drawn by its parent
  }
  const HWND window = ::CreateWindowExW(ex_style, window_class, caption.c_str(), style, c.rect.x,
                                        c.rect.y, c.rect.w, c.rect.h, parent, menu,
                                        ::GetModuleHandleW(nullptr), this);
  const HGDIOBJ font = c.font == layout::Font::kNext ? font_next_.get() : font_window_.get();
  ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (c.kind == layout::Kind::kEdit) ::SendMessageW(window, EM_SETLIMITTEXT, 0, 0);  // no limit
  return window;
}

LRESULT CALLBACK WizardWindow::AppProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(
                            reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<WizardWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && self->form_ != nullptr) {
    switch (message) {
      case WM_ACTIVATE:  // the taskbar button pressed: the form is what the user works with
        if (LOWORD(wparam) != WA_INACTIVE && ::IsWindowVisible(self->form_)) {
          ::SetActiveWindow(self->form_);
          return 0;
        }
        break;
      case WM_CLOSE:  // "close" on the taskbar button: as the form's own close button
        ::SendMessageW(self->form_, WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK WizardWindow::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WizardWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->form_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WizardWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || window != self->form_)
    return ::DefWindowProcW(window, message, wparam, lparam);
  return self->OnFormMessage(message, wparam, lparam);
}

LRESULT WizardWindow::OnFormMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint fills everything
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = ::BeginPaint(form_, &ps);
      if (double_buffered_) {
        // The surface drawn off-screen and copied in one step; the children are clipped out.
        const MemoryDC buffer(dc);
        const hw::ScopedGdiObject bitmap(
            ::CreateCompatibleBitmap(dc, layout::kClientWidth, layout::kClientHeight));
        {
          const hw::ScopedSelect in(buffer.get(), bitmap.get());
          PaintForm(buffer.get());
          ::BitBlt(dc, 0, 0, layout::kClientWidth, layout::kClientHeight, buffer.get(), 0, 0,
                   SRCCOPY);
        }
      } else {
        PaintForm(dc);
      }
      ::EndPaint(form_, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        const int id = LOWORD(wparam) - kIdBase;
        if (id == static_cast<int>(Id::kNext) || id == static_cast<int>(Id::kCancel))
          Clicked(static_cast<Id>(id));
      }
      return 0;
    case WM_CLOSE:  // the title bar's close button, the system menu, Alt+F4
      if (!busy_) Close();  // a step takes no input, this request neither
      return 0;
    case WM_SYSCOMMAND:
      // Minimised, the form goes with its taskbar window, which keeps the button.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        ::ShowWindow(app_, SW_MINIMIZE);
        return 0;
      }
      return ::DefWindowProcW(form_, message, wparam, lparam);
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(form_, focus)) focus_ = focus;
      } else if (!HIWORD(wparam)) {
        if (const HWND target = FocusTarget()) ::SetFocus(target);
      }
      return 0;
    case WM_SETFOCUS:
      if (const HWND target = FocusTarget()) ::SetFocus(target);
      return 0;
    default:
      return ::DefWindowProcW(form_, message, wparam, lparam);
  }
}

LRESULT CALLBACK WizardWindow::PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(
                            reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<WizardWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  const auto id = static_cast<Id>(::GetDlgCtrlID(window) - kIdBase);
  return self->OnPanelMessage(window, id, message, wparam, lparam);
}

LRESULT WizardWindow::OnPanelMessage(HWND panel, Id id, UINT message, WPARAM wparam,
                                     LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintPanel(panel, id);
      return 0;
    case WM_CTLCOLORSTATIC:  // check boxes ask here for their background: the panel's green
    case WM_CTLCOLORBTN: {
      const auto dc = reinterpret_cast<HDC>(wparam);
      ::SetBkColor(dc, Ref(layout::kPanelColour));
      return reinterpret_cast<LRESULT>(panel_brush_.get());
    }
    case WM_COMMAND:
      return ::SendMessageW(form_, message, wparam, lparam);
    default:
      return ::DefWindowProcW(panel, message, wparam, lparam);
  }
}

void WizardWindow::PaintForm(HDC target) {
  const RECT all{0, 0, layout::kClientWidth, layout::kClientHeight};
  const hw::ScopedGdiObject window_brush(::CreateSolidBrush(Ref(layout::kWindowColour)));
  ::FillRect(target, &all, static_cast<HBRUSH>(window_brush.get()));
  DrawMess(target, layout::FormRect(Id::kMess), mess_text_, static_cast<HFONT>(font_mess_.get()));
  if (gauge_visible_)
    DrawGauge(target, layout::FormRect(Id::kGaugeST), gauge_progress_, gauge_max_,
              static_cast<HFONT>(font_window_.get()));
}

void WizardWindow::PaintPanel(HWND panel, Id id) {
  PAINTSTRUCT ps;
  const HDC dc = ::BeginPaint(panel, &ps);
  const layout::Rect self = layout::Get(id).rect;
  const RECT all{0, 0, self.w, self.h};
  if (layout::Get(id).fill == layout::Fill::kButtonFace)
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  else
    ::FillRect(dc, &all, static_cast<HBRUSH>(panel_brush_.get()));
  DrawRaisedFrame(dc, {0, 0, self.w, self.h});
  for (const layout::Control& c : layout::kControls) {
    if (c.parent != id) continue;
    switch (c.kind) {
      case layout::Kind::kLabel:
        DrawLabel(dc, c.rect, Wide(c.caption), static_cast<HFONT>(font_window_.get()));
        break;
      case layout::Kind::kBevel:
        DrawRaisedFrame(dc, c.rect);
        break;
      case layout::Kind::kPicture:
        if (side_picture_) {
          // At its own size from the top-left corner: not stretched, not centred.
          const MemoryDC source(dc);
          const hw::ScopedSelect in(source.get(), side_picture_.get());
          ::BitBlt(dc, c.rect.x, c.rect.y, c.rect.w, c.rect.h, source.get(), 0, 0, SRCCOPY);
        }
        break;
      default:
        break;
    }
  }
  ::EndPaint(panel, &ps);
}

void WizardWindow::Clicked(Id id) {
  if (id == Id::kNext && on_next_) {
    busy_ = true;
    on_next_();
    busy_ = false;
    DiscardQueuedInput();
  } else if (id == Id::kCancel && on_cancel_) {
    on_cancel_();
  }
}

bool WizardWindow::TakesFocus(HWND control) const {
  return control != nullptr && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

HWND WizardWindow::FocusTarget() const {
  if (TakesFocus(focus_)) return focus_;
  for (Id id : layout::TabSequence())
    if (TakesFocus(At(id))) return At(id);
  return nullptr;
}

void WizardWindow::MoveFocus(bool backward) {
  constexpr auto order = layout::TabSequence();
  constexpr int n = static_cast<int>(order.size());
  const HWND focus = ::GetFocus();
  int current = backward ? 0 : n - 1;  // nothing focused: start from the first (or the last)
  for (int i = 0; i < n; ++i)
    if (At(order[i]) == focus) current = i;
  for (int step = 1; step <= n; ++step) {
    const Id id = order[(current + (backward ? n - step : step)) % n];
    if (!TakesFocus(At(id))) continue;
    ::SetFocus(At(id));
    // The edit box selects all its text when the keyboard brings the focus to it.
    if (id == Id::kEditDST) ::SendMessageW(At(id), EM_SETSEL, 0, -1);
    return;
  }
}

bool WizardWindow::PreTranslate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || form_ == nullptr) return false;
  if (msg.hwnd != form_ && !::IsChild(form_, msg.hwnd)) return false;  // another window's keys
  switch (msg.wParam) {
    case VK_TAB:
      if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
      MoveFocus(::GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_RETURN: {
      // Neither button is the default one: Enter clicks the button that has the focus, if any.
      const HWND focus = ::GetFocus();
      if ((focus == At(Id::kNext) || focus == At(Id::kCancel)) && TakesFocus(focus))
        ::SendMessageW(form_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), BN_CLICKED),
                       reinterpret_cast<LPARAM>(focus));
      return true;
    }
    case VK_ESCAPE:  // neither button is the cancel button
      return true;
    default:
      return false;
  }
}

void WizardWindow::ShowCentred() {
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  ::GetWindowRect(form_, &frame);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  ::SetWindowPos(form_, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(app_, SW_SHOWNA);  // no size: nothing to see but its taskbar button
  ::ShowWindow(form_, SW_SHOWNORMAL);
  ::SetForegroundWindow(form_);
  ::UpdateWindow(form_);
  const HWND focus = ::GetFocus();
  if (focus == nullptr || !::IsChild(form_, focus))
    if (const HWND target = FocusTarget()) ::SetFocus(target);
}

std::string WizardWindow::FacesReport() const {
  std::string report;
  const hw::ScopedWindowDC dc(form_);
  const std::wstring label1 = Wide(captions::kLabel1.view());
  const std::pair<const char*, HGDIOBJ> fonts[] = {
      {"window", font_window_.get()}, {"next", font_next_.get()}, {"mess", font_mess_.get()}};
  for (const auto& [name, font] : fonts) {
    const hw::ScopedSelect in(dc.get(), font);
    wchar_t face[LF_FACESIZE] = L"";
    ::GetTextFaceW(dc.get(), LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.get(), &metrics);
    SIZE size{};
    ::GetTextExtentPoint32W(dc.get(), label1.c_str(), static_cast<int>(label1.size()), &size);
    report += std::string(name) + ": " + hw::Utf8FromWide(face) + "|" +
              std::to_string(metrics.tmCharSet) + "|" + std::to_string(size.cx) + "\n";
  }
  return report;
}

void WizardWindow::SetDoubleBuffered() {
  double_buffered_ = true;
}

void WizardWindow::Close() {
  closed_ = true;
  ::ShowWindow(form_, SW_HIDE);
  ::ShowWindow(app_, SW_HIDE);
  // A close that arrives in a sent message is handled inside GetMessageW, which would go on
  // waiting: a posted message lets the loop see that the window is closed.
  ::PostMessageW(form_, WM_NULL, 0, 0);
}

void WizardWindow::RepaintNow() {
  // Painted before the call returns. Within a step, the system's messages are answered too
  // (input is dropped), so that a long copy does not turn the window "not responding".
  ::RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (busy_) host::win32::AnswerSystemMessages();
}

void WizardWindow::SetMessCaption(const std::string& text) {
  mess_text_ = Wide(text);
  const RECT r = Win(layout::FormRect(Id::kMess));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::ShowGauge(bool visible) {
  gauge_visible_ = visible;
  const RECT r = Win(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::SetGaugeMax(int max) {
  gauge_max_ = max < 0 ? 0 : max;
  gauge_progress_ = ClampProgress(gauge_progress_, 0, gauge_max_);
  const RECT r = Win(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::SetGaugeProgress(int progress) {
  gauge_progress_ = ClampProgress(progress, 0, gauge_max_);
  const RECT r = Win(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::ShowPanelDST(bool visible) {
  ::ShowWindow(At(Id::kPanelDST), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::SetEditDST(const std::string& text) {
  ::SetWindowTextW(At(Id::kEditDST), Wide(text).c_str());
}

std::string WizardWindow::GetEditDST() const {
  const HWND edit = At(Id::kEditDST);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  // The names as Windows takes them: "c:\app \" is the folder "app", not "app ".
  text = host::win32::TrimFolderNames(text);
  return core::FromUtf16(std::u16string(text.begin(), text.end()));
}

void WizardWindow::SetCheckSC(bool checked) {
  ::SendMessageW(At(Id::kCheckSC), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void WizardWindow::EnableCheckSC(bool enabled) {
  ::EnableWindow(At(Id::kCheckSC), enabled);
}

bool WizardWindow::IsCheckSC() const {
  return ::SendMessageW(At(Id::kCheckSC), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WizardWindow::ShowPanelSTA(bool visible) {
  ::ShowWindow(At(Id::kPanelSTA), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::SetCheckSTA(bool checked) {
  ::SendMessageW(At(Id::kCheckSTA), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool WizardWindow::IsCheckSTA() const {
  return ::SendMessageW(At(Id::kCheckSTA), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WizardWindow::EnableNext(bool enabled) {
  ::EnableWindow(At(Id::kNext), enabled);
}

void WizardWindow::ShowNext(bool visible) {
  ::ShowWindow(At(Id::kNext), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::RepaintNext() {
  ::RedrawWindow(At(Id::kNext), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void WizardWindow::SetCancelCaption(const std::string& text) {
  // The button draws its new caption at once, outside any paint message; a paint is asked for as
  // well so that the face comes back over that drawing.
  ::SetWindowTextW(At(Id::kCancel), Wide(text).c_str());
  ::InvalidateRect(At(Id::kCancel), nullptr, TRUE);
}

void WizardWindow::FocusCancel() {
  focus_ = At(Id::kCancel);
  if (::IsWindowVisible(form_)) ::SetFocus(focus_);
}

void WizardWindow::SetNN() {
  win32::SetNN();
}

void WizardWindow::FreeNN() {
  win32::FreeNN();
}

}  // namespace ui::win32
