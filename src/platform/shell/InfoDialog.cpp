/*
 * Shows a modal box of text rows and gathers such rows for a file-system item. ShowInfoDialog
 * turns the rows into an in-memory dialog template whose controls all have zero size, then passes
 * the icon and rows to BoxProc, where Layout measures the text and places everything at
 * initialisation. ItemPropertyRows is independent of the box: it only returns strings, which a
 * caller can hand to ShowInfoDialog.
 */
#include "platform/shell/InfoDialog.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/core/CodePage.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/Static.h"
#include "platform/user/Dialog.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

// Layout, in pixels.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kColumnGap = 8;
constexpr int kRowGap = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Borrows the caller's icon and rows and owns neither. It travels to BoxProc as the init parameter
// and is read only during WM_INITDIALOG, while ShowInfoDialog is still on the stack.
struct Box {
  HICON icon = nullptr;
  const std::vector<InfoRow>* rows = nullptr;
};

// Empty text is measured as one space, so a row with an empty value still gets the height of a
// line.
SIZE TextSize(HDC dc, const std::u16string& text, int max_width, UINT flags) {
  RECT r{0, 0, max_width, 0};
  const std::u16string& t = text.empty() ? u" " : text;
  DrawTextW(dc, t.c_str(), int(t.size()), &r, flags | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Labels in a column of their widest, values beside them wrapped at three
// fifths of the work area (a long path breaks inside its names rather than
// being cut), the OK button centred beneath; the box centred on the work
// area.
void Layout(HWND dlg, const Box& box) {
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  HDC dc = GetDC(dlg);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  // Measuring has to use the dialog's own font, or the sizes would not fit the text the statics
  // draw.
  HGDIOBJ old_font = SelectObject(dc, font);
  const auto& rows = *box.rows;
  int icon_w = box.icon ? kIconSize + kIconGap : 0;
  int label_w = 0;
  for (const InfoRow& r : rows)
    if (!r.label.empty())
      label_w = std::max<int>(
          label_w, TextSize(dc, r.label, 0, DT_SINGLELINE | DT_NOPREFIX).cx);
  int label_col = label_w ? label_w + kColumnGap : 0;
  // With a work area 1920 wide, an icon (44) and a label column of 68, values wrap at 1152 - 44 -
  // 68 = 1040. The floor of 160 keeps a usable width on a tiny work area.
  int wrap = std::max(160, (wa.right - wa.left) * 3 / 5 - icon_w - label_col);
  const UINT value_flags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
  int value_w = 0;
  std::vector<SIZE> sizes;
  for (const InfoRow& r : rows) {
    int limit = r.label.empty() ? wrap + label_col : wrap;
    SIZE s = TextSize(dc, r.value, limit, value_flags);
    s.cx = std::min<LONG>(s.cx, limit);
    sizes.push_back(s);
    // body_w adds label_col back for the whole box, so a spanning value counts only by what
    // reaches past that column: 300 wide with a column of 68 counts as 232.
    value_w = std::max<int>(value_w, r.label.empty() ? s.cx - label_col : s.cx);
  }
  SelectObject(dc, old_font);
  ReleaseDC(dlg, dc);

  int body_w = icon_w + label_col + std::max(value_w, 0);
  int client_w = std::max(body_w + 2 * kMargin, kButtonWidth + 2 * kMargin);
  int y = kMargin;
  for (size_t i = 0; i < rows.size(); ++i) {
    int x = kMargin + icon_w;
    // Rows with an empty label have no label control, so the lookup finds nothing for them.
    if (HWND l = GetDlgItem(dlg, kInfoLabelId + int(i)))
      MoveWindow(l, x, y, label_w, sizes[i].cy, FALSE);
    int vx = rows[i].label.empty() ? x : x + label_col;
    if (HWND v = GetDlgItem(dlg, kInfoValueId + int(i)))
      MoveWindow(v, vx, y, sizes[i].cx, sizes[i].cy, FALSE);
    y += sizes[i].cy + kRowGap;
  }
  if (box.icon) {
    if (HWND icon = GetDlgItem(dlg, kInfoIconId))
      MoveWindow(icon, kMargin, kMargin, kIconSize, kIconSize, FALSE);
    // A single short row must not pull the button up over the icon: y is at least 12 + 32 + 4 = 48
    // here.
    y = std::max(y, kMargin + kIconSize + kRowGap);
  }
  y += kMargin;
  if (HWND ok = GetDlgItem(dlg, IDOK))
    MoveWindow(ok, (client_w - kButtonWidth) / 2, y, kButtonWidth,
               kButtonHeight, FALSE);
  int client_h = y + kButtonHeight + kMargin;
  RECT frame{0, 0, client_w, client_h};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongW(dlg, GWL_EXSTYLE)));
  int w = std::min<int>(frame.right - frame.left, wa.right - wa.left);
  int h = std::min<int>(frame.bottom - frame.top, wa.bottom - wa.top);
  SetWindowPos(dlg, nullptr, wa.left + (wa.right - wa.left - w) / 2,
               wa.top + (wa.bottom - wa.top - h) / 2, w, h,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<const Box*>(lp);
      if (box->icon)
        SendDlgItemMessageW(dlg, kInfoIconId, STM_SETICON, WPARAM(box->icon),
                            0);
      Layout(dlg, *box);
      // The focus is set here, so the handler returns FALSE; TRUE would let the dialog manager
      // choose the focus itself.
      SendMessageW(dlg, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dlg, IDOK)), TRUE);
      return FALSE;
    }
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL. They end the box with IDOK too, as there is
      // nothing to refuse.
      if (HIWORD(wp) == BN_CLICKED &&
          (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL))
        EndDialog(dlg, IDOK);
      return TRUE;
    default:
      (void)lp;
      return FALSE;
  }
}

std::u16string Digits(uint64_t n) {
  std::string s = std::to_string(n);
  // Works from the right so that earlier positions stay valid: 1610612736 has 10 digits, commas go
  // in at 7, 4 and 1, giving 1,610,612,736.
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return Utf8ToUtf16(s);
}

// Mode 0644 of a plain file gives "-rw-r--r-- (0644)". Types other than directory and link also
// show '-'.
std::u16string Permissions(mode_t mode) {
  char type = S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : '-';
  std::string s(1, type);
  const char* rwx = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) s += (mode & (0400 >> i)) ? rwx[i] : '-';
  // The special bits share the execute places (3, 6 and 9, after the type letter). A capital means
  // the execute bit beneath is not set: 04755 gives "-rwsr-xr-x", 04644 gives "-rwSr--r--".
  if (mode & S_ISUID) s[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID) s[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) s[9] = (mode & S_IXOTH) ? 't' : 'T';
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", unsigned(mode & 07777));
  return Utf8ToUtf16(s + " (" + octal + ")");
}

// An id without an entry, or whose lookup fails, is shown as its number.
std::u16string Owner(uid_t uid, gid_t gid) {
  std::string user_name = std::to_string(uid);
  std::string group_name = std::to_string(gid);
  char buf[4096];
  passwd pw, *pwp = nullptr;
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &pwp) == 0 && pwp)
    user_name = pwp->pw_name;
  // This lookup reuses buf, which pw_name points into, so the user name has to be copied out
  // before it.
  struct group gr, *grp = nullptr;
  if (getgrgid_r(gid, &gr, buf, sizeof buf, &grp) == 0 && grp)
    group_name = grp->gr_name;
  return Utf8ToUtf16(user_name) + u"，组 " + Utf8ToUtf16(group_name);
}

}  // namespace

int ShowInfoDialog(HWND owner, const std::u16string& caption, HICON icon,
                   const std::vector<InfoRow>& rows) {
  Platform* p = Platform::Current();
  if (!p) return 0;
  InitCommonControls();
  Box box{icon, &rows};
  DialogTemplate tmpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE |
                          DS_MODALFRAME | DS_CENTER,
                      0, 0, 0, 0, 0, caption);
  if (icon)
    tmpl.AddItem(kDialogClassStatic, u"", WORD(kInfoIconId),
                 WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 0, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].label.empty())
      tmpl.AddItem(kDialogClassStatic, rows[i].label,
                   WORD(kInfoLabelId + int(i)),
                   WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0);
    tmpl.AddItem(kDialogClassStatic, rows[i].value, WORD(kInfoValueId + int(i)),
                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0);
  }
  tmpl.AddItem(kDialogClassButton, u"确定", WORD(IDOK),
               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON,
               0, 0, 0, 0);
  INT_PTR r = DialogBoxIndirectParamW(p->SystemInstance(), tmpl.get(), owner,
                                      &BoxProc, LPARAM(&box));
  // A negative result means the box could not be run, and is reported as 0 like an unanswered one.
  return r < 0 ? 0 : int(r);
}

std::u16string FormatByteSize(uint64_t bytes) {
  static const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  std::u16string exact = Digits(bytes) + u" 字节";
  if (bytes < 1024) return exact;
  double v = double(bytes);
  // Starts below the table because the first division already means KB: 1536 becomes 1.5 with unit
  // 0, "1.5 KB (1,536 字节)". The bound of 5 stops at EB, the last entry.
  int unit = -1;
  while (v >= 1024 && unit < 5) {
    v /= 1024;
    ++unit;
  }
  char head[32];
  std::snprintf(head, sizeof head, "%.1f %s", v, kUnits[unit]);
  return Utf8ToUtf16(head) + u" (" + exact + u")";
}

std::optional<std::vector<InfoRow>> ItemPropertyRows(const std::string& path) {
  struct stat st;
  // lstat describes a link itself rather than its target, so a dangling link still has properties.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return std::nullopt;
  std::vector<InfoRow> rows;
  rows.push_back({u"位置:", Utf8ToUtf16(path)});
  tm local{};
  time_t t = st.st_mtim.tv_sec;
  localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  rows.push_back({u"修改时间:", Utf8ToUtf16(when)});
  rows.push_back({u"所有者:", Owner(st.st_uid, st.st_gid)});
  rows.push_back({u"权限:", Permissions(st.st_mode)});
  // A failed volume query costs only this row's value, not the whole result. The block count is
  // widened before multiplying: 2,000,000 blocks of 4096 are 8,192,000,000 bytes, more than 32
  // bits hold.
  struct statvfs vfs;
  rows.push_back(
      {u"可用空间:", statvfs(path.c_str(), &vfs) == 0
                         ? FormatByteSize(uint64_t(vfs.f_bavail) * vfs.f_frsize)
                         : std::u16string(u"未知")});
  return rows;
}

}  // namespace qs
