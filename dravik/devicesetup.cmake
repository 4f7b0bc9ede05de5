# Device set-up of the strand list: device search, pairing, converter and
# adapter configuration, temporary connections and their priority registry.
target_sources(dravikcore PRIVATE
  PriorityTimers.cpp PriorityTimers.h
  StrangListeGeraete.cpp StrangListeGeraete.h)
