// For ARM machines booted by UEFI, which have no PC speaker, nor any sound
// that UEFI makes for a program in general: the bell is silent. The bell's
// timing is kept as on the PC, so that its bells pace the same.
#pragma once

namespace pc_speaker {

inline void on() {}
inline void off() {}

} // namespace pc_speaker
