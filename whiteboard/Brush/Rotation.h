#pragma once

// How each stamped point of a stroke is turned.
struct Rotation {
    enum class Kind {
        Fixed,  // every point gets `angle`
        Random, // every point gets a random angle
        Ahead,  // every point gets the direction of its segment
    };

    Kind kind { Kind::Fixed };
    double angle { 0 };

    static Rotation fixed(double radians) { return { Kind::Fixed, radians }; }
    static Rotation random() { return { Kind::Random, 0 }; }
    static Rotation ahead() { return { Kind::Ahead, 0 }; }

    bool operator==(const Rotation&) const = default;
};
