// The world step's islands on a few threads of our own: a threading implementation for ODE whose
// workers spin for work while a step runs, so the islands a step posts start within microseconds.
#pragma once

#include <ode/ode.h>

// The threads the physics worlds made from now on step on, the caller's own among them; 1 steps
// on the caller's thread alone.
extern int physics_threads;

// Serves world's steps with threads threads in all: the caller's own, which runs posted calls
// while it waits for the step, and threads - 1 workers. One pool serves one world at a time;
// a pool already attached is detached first. threads <= 1 attaches nothing. Returns the threads
// that now serve the steps (1 when none).
int physics_threads_attach(dWorldID world, int threads);

// Gives the world back its single-threaded step and joins the workers; before dWorldDestroy,
// since the world frees what it took from the pool. Nothing when no pool is attached.
void physics_threads_detach(void);

// Runs job(context, i) for every i in [0, count) on the pool's threads, the caller's among them,
// and returns once all have run; one after another on the caller's thread when no pool is
// attached. Which thread runs which i is left to chance: the jobs must not share what they write.
void physics_threads_run(int count, void (*job)(void *context, int index), void *context);

// The threads serving the attached world's steps, 1 when none.
int physics_threads_count(void);

// The threads a machine of cores cores gives the step by default: one core is left to the rest
// of the game and to the drawing, at most 3 in all.
int physics_threads_default(int cores);
