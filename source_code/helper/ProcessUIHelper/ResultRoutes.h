#pragma once

struct ResultFamilies;
class TaskPayload;

// Hands a result to the operation of each family that follows its id, in
// order, telling the route observer before each. False for an id no family
// follows (nothing was called). UI thread.
bool RouteResult(const ResultFamilies& families, int taskId, TaskPayload& payload);
