#pragma once
// The sidebar order: which account's button comes first. It is a list of account indexes kept
// by the main window and stored as the accounts' ids joined by "," ([sidebar] order).
#include <cstdint>
#include <string>
#include <vector>

// ServiceIds[i] is the id of account i. The main window sets it whenever accounts are loaded
// or added; it is the dictionary for turning stored ids into indexes and back.
extern std::vector<std::string> ServiceIds;

// Account indexes, first button first.
using TServiceOrder = std::vector<std::int32_t>;

// Parses a stored order against ServiceIds. Parts are split strictly at "," (spaces stay in
// the part); a part that names no account, or repeats one already placed, is dropped. Every
// account not named is appended in index order, so the result is a permutation of all indexes.
void ParseOrder(const std::string& value, TServiceOrder& order);

// The stored form: the ids in order joined by "," (empty for an empty order).
std::string OrderToString(const TServiceOrder& order);

// Maps a slot counted among the visible buttons to a position in the full order. An entry whose
// index lies within `hidden` and is set there is skipped. A slot past the last visible entry
// gives the last visible entry's position (0 when none is visible); a negative slot counts as 0.
int VisibleOrderPosition(const TServiceOrder& order, const std::vector<bool>& hidden, int visiblePosition);

// Moves account `serviceIndex` to `targetPosition` (clamped to the order); nothing for an empty
// order or an index that is not in it.
void MoveService(TServiceOrder& order, int serviceIndex, int targetPosition);

// Removes account `serviceIndex` from the order; the later entries move up by one.
void RemoveFromOrder(TServiceOrder& order, int serviceIndex);
