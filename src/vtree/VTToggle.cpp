// Expanding and collapsing a node: the owner is asked, children are made on
// demand, heights and the visible count follow, the rows below slide with
// the toggle animation, and only what changed is repainted.
//
// The animation moves pixels already on the window (ScrollDC) instead of
// painting rows per step, never more than the visible part below the node.
#include <algorithm>

#include "platform/framework/Forms.h"
#include "vtree/VTStateScope.h"
#include "vtree/VirtualTree.h"

namespace qs {

// An unset OnExpanding counts as consent. ToggleNode asks before it initialises the node, makes
// children or changes a height, so a refusal leaves the node as it was.
bool TBaseVirtualTree::DoExpanding(PVirtualNode node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, node, allowed);
  return allowed;
}

// Consent by default, as for DoExpanding; a refusal makes ToggleNode skip the animation, the count
// and height changes and the repaint.
bool TBaseVirtualTree::DoCollapsing(PVirtualNode node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, node, allowed);
  return allowed;
}

// Runs once vsExpanded, the heights and the visible count are updated, so the handler sees the
// finished state. An expand that yields no children never gets here.
void TBaseVirtualTree::DoExpanded(PVirtualNode node) {
  if (OnExpanded) OnExpanded(this, node);
}

void TBaseVirtualTree::DoCollapsed(PVirtualNode node) {
  if (OnCollapsed) OnCollapsed(this, node);
}

// The duration and toAnimatedToggle are kept in step: 0 clears the option, any other value sets
// it, even if it had been switched off separately.
void TBaseVirtualTree::SetAnimationDuration(unsigned value) {
  animation_duration_ = value;
  if (value == 0)
    options_ &= ~TVTOptions{toAnimatedToggle};
  else
    options_ |= toAnimatedToggle;
}

// Runs `callback` in at most `steps` units within about `duration` milliseconds, blocking until
// done. A nested call, or a zero argument, returns without calling it even once.
void TBaseVirtualTree::Animate(unsigned steps, unsigned duration,
                               const TVTAnimationCallback& callback) {
  if (InState(tsInAnimation) || duration == 0 || steps == 0) return;
  // A hint's cancel request ends with the animation it cancelled.
  StateScope animating(this, {tsInAnimation}, {tsCancelHintAnimation});
  // One unit per step while there are more milliseconds than units; otherwise steps / duration
  // rounded to nearest. 500 steps in 200 ms give (1000 + 200) / 400 = 3 units, hence 166 steps.
  unsigned step_size =
      duration > steps
          ? 1
          : std::max(1u, static_cast<unsigned>(
                             (static_cast<uint64_t>(steps) * 2 + duration) /
                             (2 * static_cast<uint64_t>(duration))));
  unsigned remaining_steps = steps / step_size;
  long long remaining_time = duration;
  unsigned step = 0;
  bool terminated = false;
  while (remaining_steps > 0 && remaining_time > 0) {
    if (Application && Application->Terminated()) {
      terminated = true;
      break;
    }
    DWORD start = timeGetTime();
    DWORD deadline =
        start + static_cast<DWORD>(remaining_time / remaining_steps);
    // A callback returning false ends the loop early but still gets the closing call below.
    if (!callback(static_cast<int>(step), static_cast<int>(step_size))) break;
    // Each step takes its share of the time: a busy wait, as steps are
    // shorter than a timer's resolution.
    while (static_cast<int32_t>(deadline - timeGetTime()) > 0) {
    }
    long long took = static_cast<int32_t>(timeGetTime() - start);
    // Stopping here keeps remaining_time from going negative when a step overran all the time
    // left.
    if (took > remaining_time) break;
    --remaining_steps;
    remaining_time -= took;
    // Behind time: fewer, larger steps.
    while (remaining_steps > 0 && remaining_time / remaining_steps == 0) {
      ++step_size;
      remaining_steps = static_cast<unsigned>(remaining_time / step_size);
    }
    // Above 0 from the second call on, which is all ToggleCallback needs to tell the first step
    // from later ones.
    step = steps - remaining_steps;
  }
  // A step size of 0 marks the end of the animation; it is left out when the application is
  // terminating.
  if (!terminated) callback(0, 0);
}

// Shifts the pixels of data.R by one step, down for an expand and up for a collapse. The rectangle
// also serves as the clip, so the toggled row above it stays put.
bool TBaseVirtualTree::ToggleCallback(int step, int step_size,
                                      const TToggleAnimationData& data) {
  if (step_size <= 0) return true;
  RECT r = data.R;
  ScrollDC(data.DC, 0, data.ExpandMode ? step_size : -step_size, &r, &r,
           nullptr, nullptr);
  if (step != 0) return true;
  // The strip that opened takes the background; later steps carry it on.
  RECT strip = r;
  // The strip is one pixel larger than the step: with r.top 120 and a step of 3 it covers 120 to
  // 124, cut off at the rectangle's edge.
  if (data.ExpandMode)
    strip.bottom = std::min<LONG>(r.top + step_size + 1, r.bottom);
  else
    strip.top = std::max<LONG>(r.bottom - step_size - 1, r.top);
  // The tree's colour, then each column that has its own.
  FillRect(data.DC, &strip, data.Brush);
  for (TVirtualTreeColumn* c : header_->Columns()->GetVisibleColumns()) {
    if (c->Options() & coParentColor) continue;
    // Fixed columns ignore the horizontal scroll offset. A scrolled column at 50, 80 wide, with an
    // offset of 100 spans -50 to 30 and is clipped to 0 to 30.
    int left = c->Left() + RightToLeftColumnShift() -
               (c->Fixed() ? 0 : EffectiveOffsetX());
    RECT cell{std::max<LONG>(left, strip.left), strip.top,
              std::min<LONG>(left + c->Width(), strip.right), strip.bottom};
    if (cell.right <= cell.left) continue;
    HBRUSH brush = CreateSolidBrush(ColorToRGB(c->Color()));
    FillRect(data.DC, &cell, brush);
    DeleteObject(brush);
  }
  return true;
}

// Animate returns only when finished, so the lambda may refer to the local data, and the brush and
// DC can be released right after it.
void TBaseVirtualTree::AnimateToggle(RECT r, bool expand, unsigned steps) {
  TToggleAnimationData data;
  data.ExpandMode = expand;
  data.R = r;
  data.DC = GetDC(Handle());
  data.Brush = CreateSolidBrush(ColorToRGB(Color()));
  Animate(steps, animation_duration_, [&](int step, int step_size) {
    return ToggleCallback(step, step_size, data);
  });
  DeleteObject(data.Brush);
  ReleaseDC(Handle(), data.DC);
}

// Flips vsExpanded and keeps TotalHeight and visible_count_ in line with it. vsToggling blocks a
// second toggle of the same node from inside an event handler.
void TBaseVirtualTree::ToggleNode(PVirtualNode node) {
  if (!node) {
    Assertion("Node must not be nil.");
    return;
  }
  if (node == root_ || node->Has(vsToggling) || node->Has(vsDeleting)) return;
  if (!StructureChangeAllowed()) return;
  node->Set(vsToggling);
  // Clears vsToggling on every way out, early returns included.
  struct ToggleEnd {
    PVirtualNode node;
    ~ToggleEnd() { node->Clear(vsToggling); }
  } toggle_end{node};

  bool can_paint = update_count_ == 0 && HandleAllocated();
  // Remembered before anything moves, to decide at the end between a full and a partial repaint.
  PVirtualNode last_top = update_count_ == 0 ? TopNode() : nullptr;
  bool need_update = false;
  // Pending paints are carried out first, since the animation shifts whatever pixels the window
  // shows.
  auto cancel_hints = [&] {
    if (Application) Application->CancelHint();
    UpdateWindow(Handle());
  };
  if (node->Has(vsExpanded)) {
    bool allowed;
    {
      StructureGuard guard(this);
      allowed = DoCollapsing(node);
    }
    if (allowed) {
      need_update = true;
      if (can_paint && HasOption(toAnimatedToggle) && !InState(tsCollapsing)) {
        cancel_hints();
        RECT r = GetDisplayRect(node, NoColumn, false);
        r.top += node->NodeHeight;
        r.bottom = ClientHeight();
        if (r.top < r.bottom) {
          uint64_t moving = node->TotalHeight - node->NodeHeight;
          // No more steps than pixels to move or to see: a strip from 120 to 400 gives at most
          // 281, even if the children are 5000 high.
          AnimateToggle(
              r, false,
              static_cast<unsigned>(std::min<uint64_t>(
                  static_cast<uint64_t>(r.bottom - r.top + 1), moving)));
        }
      }
      InterruptValidation();
      // Counted while vsExpanded is still set; the expand branch counts after setting it, so both
      // work on an expanded node.
      if (FullyVisible(node)) visible_count_ -= VisibleDescendants(node);
      // The unsigned difference is made signed before it is negated: 100 in total with a row of 20
      // gives -80.
      AdjustTotalHeight(
          node, -static_cast<long long>(node->TotalHeight - node->NodeHeight));
      node->Clear(vsExpanded);
      {
        StructureGuard guard(this);
        DoCollapsed(node);
      }
      if (HasOption(toAutoFreeOnCollapse) && node->ChildCount > 0) {
        // The children are asked for anew at the next expand.
        DeleteChildren(node, false);
        // The expand branch calls InitChildren only for a node with this flag and no children.
        node->Set(vsHasChildren);
      }
    }
  } else {
    bool allowed;
    {
      StructureGuard guard(this);
      allowed = DoExpanding(node);
    }
    if (allowed) {
      need_update = true;
      // Initialisation comes first because it can settle whether the node has children, which the
      // next line tests.
      if (!node->Has(vsInitialized)) InitNode(node);
      if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
      if (node->ChildCount > 0) {
        // Each visible child's TotalHeight already includes its own open descendants. Children of
        // 20, 20 (hidden) and 60 add 80.
        uint64_t height_delta = 0;
        for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling)
          if (c->Has(vsVisible)) height_delta += c->TotalHeight;
        if (can_paint) {
          RECT r = GetDisplayRect(node, NoColumn, false);
          // Animates only if the node's row is on display above the window's bottom edge and a
          // visible node follows it.
          if (!IsRectEmpty(&r) && r.top < ClientHeight() &&
              !InState(tsExpanding) && !InState(tsPainting) &&
              HasOption(toAnimatedToggle) && GetNextVisibleNoInit(node)) {
            cancel_hints();
            r.top += node->NodeHeight;
            r.bottom = ClientHeight();
            if (r.bottom > r.top)
              AnimateToggle(r, true,
                            static_cast<unsigned>(std::min<uint64_t>(
                                static_cast<uint64_t>(r.bottom - r.top + 1),
                                height_delta)));
          }
        }
        InterruptValidation();
        bool shown = FullyVisible(node);
        node->Set(vsExpanded);
        AdjustTotalHeight(node, static_cast<long long>(height_delta));
        if (shown) visible_count_ += VisibleDescendants(node);
        StructureGuard guard(this);
        DoExpanded(node);
      }
    }
  }
  if (!need_update) return;
  // The cache is dropped even inside an update block; validation, scroll bars and repainting are
  // skipped there.
  InvalidateCache();
  if (update_count_ != 0) return;
  ValidateCache();
  if (!HandleAllocated()) return;
  if (node->ChildCount == 0) {
    InvalidateNode(node);
    return;
  }
  UpdateScrollBars(true);
  if (HasOption(toAutoScrollOnExpand) && node->Has(vsExpanded)) {
    // With a client height of 400, a branch of 600 cannot fit, so its node goes to the top; one of
    // 300 fits, so its last visible child is scrolled into view.
    if (static_cast<uint64_t>(ClientHeight()) < node->TotalHeight) {
      SetTopNode(node);
    } else {
      PVirtualNode last = node->LastChild;
      while (last && !last->Has(vsVisible)) last = last->PrevSibling;
      if (last) ScrollIntoView(last, HasOption(toCenterScrollIntoView), false);
    }
  }
  // With the same top node, rows above the toggled one have not moved, so repainting starts at the
  // node.
  if (TopNode() != last_top)
    Invalidate();
  else
    InvalidateToBottom(node);
}

}  // namespace qs
