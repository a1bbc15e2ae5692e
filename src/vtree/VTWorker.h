// The background thread shared by all trees that builds their position
// caches. It exists while at least one tree exists.
//
// Discipline: the worker runs only DoValidateCache (links, stored heights and
// state bits; no owner code, no window or drawing call) and talks to a tree
// only by sending it WM_CHANGESTATE, which blocks until the tree's thread has
// handled it. The queue lock is never held across that send.
#pragma once

#include <functional>

namespace qs {

class TBaseVirtualTree;

class TVTWorker {
 public:
  static void AddThreadReference();
  static void ReleaseThreadReference(TBaseVirtualTree* tree);
  static void AddTree(TBaseVirtualTree* tree);
  static void RemoveTree(TBaseVirtualTree* tree);
  static bool IsCurrent(const TBaseVirtualTree* tree);
  static bool Running();

  // Test hook: called on the worker with 1 in the middle of a walk (after
  // the first node) and 2 after the walk, before the final send.
  static void SetParkHook(std::function<void(int)> hook);
  static void ParkHook(int phase);
};

}  // namespace qs
