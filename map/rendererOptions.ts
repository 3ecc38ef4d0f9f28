// Renderer settings the application and the benchmarks' bare map page share,
// so that the two start the same way.

/**
 * Tile workers: the renderer's own default is one outside Safari, which leaves
 * a second processor idle while the first view's tiles are parsed and laid
 * out (the page's thread mostly waits then). Two on two processors or more,
 * at most three.
 */
export function tileWorkerCount(processors: number | undefined): number {
  if (!processors || processors < 2) return 1;
  return Math.min(3, Math.max(2, Math.floor(processors / 2)));
}
