/** Bounds on reading an iMindMap archive. */
import { DEFAULT_ZIP_LIMITS, type ZipLimits } from "../../util/safe-zip";

export interface ImxLimits {
  /** Limits of every archive opened, the outer one and an inner ".imx". */
  zip: ZipLimits;
  /** Archive levels allowed: the outer archive and at most one inner ".imx". */
  maxNestingDepth: number;
  /** Most characters of decoded "data.xml". */
  maxDataXmlChars: number;
}

export const DEFAULT_IMX_LIMITS: Readonly<ImxLimits> = Object.freeze({
  zip: DEFAULT_ZIP_LIMITS,
  maxNestingDepth: 2,
  maxDataXmlChars: 33_554_432,
});
