// Deleting user layers, one or all, after the user confirms.
import type { CoreState } from '../app/core';
import type { UnreadableUserLayer, UserLayer } from './userLayer';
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
 * Deletes every layer of the list as it is now (and every stored one that
 * could not be read), after the user confirms, in
 * one write: the stored list loses all of them or, when the write fails, none.
 */
export async function deleteAllUserLayers(
  app: Pick<UserLayerState, 'userLayers' | 'unreadableUserLayers' | 'removeUserLayers'> & Pick<CoreState, 'notify'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa toàn bộ dữ liệu tự nhập khỏi thiết bị?')) return false;
  // The records that could not be read go too.
  await app.removeUserLayers([...app.userLayers.peek(), ...app.unreadableUserLayers.peek()].map((layer) => layer.id));
  app.notify('Đã xóa dữ liệu nhập.', 'ok');
  return true;
}

/** The name an unreadable layer is shown by: its title, else its file name. */
export function unreadableLayerName(layer: Pick<UnreadableUserLayer, 'title' | 'fileName'>): string {
  return layer.title || layer.fileName || 'Lớp không rõ tên';
}

/** Deletes the record of a layer that could not be read, after the user confirms; resolves true when it was deleted. */
export async function deleteUnreadableUserLayer(
  app: Pick<UserLayerState, 'removeUnreadableUserLayer' | 'unreadableUserLayers'> & Pick<CoreState, 'notify'>,
  layer: UnreadableUserLayer,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa bản lưu hỏng của lớp “' + unreadableLayerName(layer) + '” khỏi thiết bị?')) return false;
  await app.removeUnreadableUserLayer(layer.id);
  if (app.unreadableUserLayers.peek().some((u) => u.id === layer.id)) return false;
  app.notify('Đã xóa bản lưu hỏng.', 'ok');
  return true;
}
