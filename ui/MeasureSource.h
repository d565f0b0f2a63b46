// What the measurement screen reads from the engine, without depending on
// it: the last lag and whether a measurement's capture window is open. The
// application object provides it (and the button's callback) to the view.
#pragma once

class CMeasureSource {
public:
    virtual ~CMeasureSource() = default;
    // Seconds; 0.0 before the first measurement and after a failed one.
    virtual double LagSeconds() const = 0;
    virtual bool IsMeasuring() const = 0;
};
