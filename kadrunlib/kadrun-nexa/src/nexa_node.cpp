// filled in by the nexa work
