CREATE TABLE `fx_clp_cp850_longchar` (
  `CODE` varchar(8) DEFAULT NULL,
  `TITLE` varchar(300) DEFAULT NULL,
  `PRICE` decimal(10,2) DEFAULT NULL,
  `SOLD` date DEFAULT NULL,
  `MEMO` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
