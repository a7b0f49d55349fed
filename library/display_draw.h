// The pictures of the animated display records of shapes: LEDs, seven-segment
// digits, switches, meters, bars, traffic lights, relays and motors. Each
// shows what its component's display state remembers of the run; without a
// component (the Shape Editor) or a state, the idle picture.
#pragma once

#include <map>
#include <memory>

#include "library/display_states.h"
#include "library/shaperender.h"

using DisplayStateMap = std::map<const SchematicObject*, std::unique_ptr<SchematicOwnedObject>>;

// The state of `part` of type T, made when missing (or when the part held a
// state of another kind); null without a part.
template <typename T>
T* TakeDisplayState(DisplayStateMap& states, const SchematicObject* part) {
    if (!part) return nullptr;
    std::unique_ptr<SchematicOwnedObject>& slot = states[part];
    if (auto* state = dynamic_cast<T*>(slot.get())) return state;
    slot = std::make_unique<T>();
    return static_cast<T*>(slot.get());
}
template <typename T>
T* FindDisplayState(const DisplayStateMap& states, const SchematicObject* part) {
    const auto found = states.find(part);
    return found == states.end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

// The current arrow records of shapes point the way a run's current flows;
// the schematic, which holds the run's values, paints them. `from` and `to`
// are the record's two points, placed.
class CurrentArrowPainter {
public:
    virtual ~CurrentArrowPainter() = default;
    virtual void PaintCurrentArrow(ShapeRenderer& renderer, platform::Point from, platform::Point to, int flags) = 0;
};

class DisplayObjectDrawer final : public DisplayShapeDrawer {
public:
    // `states` null draws every record idle (the Shape Editor). Without
    // `arrows` a current arrow is drawn as its bare line.
    DisplayObjectDrawer(DisplayStateMap* states, uint8_t fillColour, CurrentArrowPainter* arrows = nullptr)
        : states_(states), fill_(fillColour), arrows_(arrows) {}
    void DrawDisplayObject(ShapeRenderer& renderer, int kind, const ShapeRect& w, const ShapeRect& u,
                           int flags) override;
    // While an analysis is open a meter keeps the range its run gave it;
    // otherwise a meter without automatic range shows its LOW to HIGH.
    void SetAnalysisRunning(bool running) { analysisRunning_ = running; }

private:
    DisplayStateMap* states_;
    uint8_t fill_;
    CurrentArrowPainter* arrows_;
    bool analysisRunning_ = false;
};

// A colour index of the schematic colour table as a colour.
platform::Color DisplayColour(int index);
