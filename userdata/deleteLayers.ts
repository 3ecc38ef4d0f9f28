// Deleting user layers, one or all, after the user confirms.
import type { CoreState } from '../app/core';
import type { UserLayer } from './userLayer';
import type { UserLayerState } from './layerList';

/** The platform's modal yes/no question; false where there is none. */
export function askConfirm(question: string): boolean {
  try {
    return typeof window !== 'undefined' && window.confirm(question);
  } catch {
    return false;
  }
}

/** Deletes one layer after the user confirms; resolves true when it was deleted. */
export async function deleteUserLayer(
  app: Pick<UserLayerState, 'removeUserLayer'> & Pick<CoreState, 'notify'>,
  layer: Pick<UserLayer, 'id' | 'title'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa lớp “' + layer.title + '” khỏi thiết bị?')) return false;
  await app.removeUserLayer(layer.id);
  app.notify('Đã xóa lớp.', 'ok');
  return true;
}

/**
 * Deletes every layer of the list as it is now, after the user confirms, in
 * one write: the stored list loses all of them or, when the write fails, none.
 */
export async function deleteAllUserLayers(
  app: Pick<UserLayerState, 'userLayers' | 'removeUserLayers'> & Pick<CoreState, 'notify'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa toàn bộ dữ liệu tự nhập khỏi thiết bị?')) return false;
  await app.removeUserLayers(app.userLayers.peek().map((layer) => layer.id));
  app.notify('Đã xóa dữ liệu nhập.', 'ok');
  return true;
}
