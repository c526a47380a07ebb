#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

class MultiElement;
class TClassMultiBase;

// The inner face of a child schema's boundary, owned by the child schema.
// Host work pin i fires eIn[i] inside the child; a pull of host value pin i is
// answered through dOut[i]; wOut[i] leaves through the host's eOut[i]; vIn[i]
// asks the host's dIn[i].
class EditMulti final : public Element {
 public:
  MultiElement* Host = nullptr;  // set by TClassMultiBase::BindBoundary
  TClassMultiBase* Child = nullptr;  // what the host frees
  std::vector<EventLink> eIn;
  std::vector<EventLink> dOut;

  // The record leaves the child unchanged, so a forward made outside runs on
  // the record the inner element fired.
  void wOut(TData& record, std::uint16_t index);
  void vIn(TData& record, std::uint16_t index);
};

// Builds one child schema on parentControl and returns its boundary, whose
// Child is the new schema. parentControl is the platform control the host was
// created on; parentSchema is the schema that owns the host.
using ChildFactory = EditMulti* (*)(MultiElement* host, void* parentControl, void* parentSchema);

// The outer face of a child schema: stands for the child in its parent schema
// and owns it.
class MultiElement final : public Element {
 public:
  // parentControl is an opaque platform control: the window layer creates the
  // child's root control on it.
  explicit MultiElement(void* parentControl) noexcept : parentControl_(parentControl) {}
  ~MultiElement() override;

  // 0: the child is built as soon as the factory is set; else on first use.
  std::uint8_t Deferred = 0;
  void* ParentSchema = nullptr;
  std::vector<EventLink> eOut;
  std::vector<EventLink> dIn;

  void wIn(TData& record, std::uint16_t index);
  void vOut(TData& record, std::uint16_t index);

  void SetFactory(ChildFactory factory);
  // Builds the child unless it exists or there is no factory yet. Start
  // handlers the child queues run before this returns when the network has
  // started, and wait for the network start otherwise.
  void EnsureChild();

  EditMulti* Boundary() const noexcept { return boundary_; }
  void* ParentControl() const noexcept { return parentControl_; }

 private:
  EditMulti* boundary_ = nullptr;
  ChildFactory factory_ = nullptr;
  void* parentControl_;
};

namespace detail {
// The links to a host's inputs and to a boundary's outputs are relays: they
// hand the record on with RelayRecord, one call shallower than a firing of
// their own. Called directly, the pins fire.
template <>
struct PinThunk<MultiElement, &MultiElement::wIn> {
  static void Call(void* target, TData& record, std::uint16_t index);
};
template <>
struct PinThunk<EditMulti, &EditMulti::wOut> {
  static void Call(void* target, TData& record, std::uint16_t index);
};
}  // namespace detail

// A host as the schemas make it: on parentControl, built at once (Deferred 0),
// owned by parentSchema, with its output and input slots sized.
inline std::unique_ptr<MultiElement> MakeHost(void* parentControl, void* parentSchema, std::size_t outputs,
                                              std::size_t inputs) {
  auto host = std::make_unique<MultiElement>(parentControl);
  host->Deferred = 0;
  host->ParentSchema = parentSchema;
  host->eOut.resize(outputs);
  host->dIn.resize(inputs);
  return host;
}

// Base of every child schema class. A derived class declares one owning field
// per element it creates, in creation order, so that C++ frees them in reverse
// order before these two: the boundary, then the root control.
class TClassMultiBase {
 public:
  TClassMultiBase() = default;
  TClassMultiBase(const TClassMultiBase&) = delete;
  TClassMultiBase& operator=(const TClassMultiBase&) = delete;
  virtual ~TClassMultiBase() = default;

  Element* RootControl() const noexcept { return rootControl_.get(); }
  EditMulti* Boundary() const noexcept { return boundary_.get(); }

 protected:
  // Takes the root control (a group box or panel of the window layer) as soon
  // as it is made, so that it is freed last even if building fails later.
  template <class Control>
  Control* SetRootControl(std::unique_ptr<Control> control) {
    Control* raw = control.get();
    rootControl_ = std::move(control);
    return raw;
  }
  // The boundary with its input and value slots, owned from here on.
  EditMulti& MakeBoundary(std::size_t inputs, std::size_t values);
  // Joins the boundary made above to the host that called the factory and to
  // this child, through which the host frees the child.
  void BindBoundary(MultiElement* host) noexcept;

 private:
  // Declaration order is the freeing order in reverse: boundary, then root.
  std::unique_ptr<Element> rootControl_;
  std::unique_ptr<EditMulti> boundary_;
};

}  // namespace vostrel
