function f(a, b) {
	var s = "x\"y"; // note
	return a >>= 0x1F + 1.5e-3f - -5 * 08;
}
/* open