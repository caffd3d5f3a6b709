// filled in by the animation work
